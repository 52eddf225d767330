// A DLL with nothing in it but one function, for the library search test
// to load: from this folder, and as a copy dropped into the working folder.

extern "C" __declspec(dllexport) int sopa_probe() {
    return 1;
}
