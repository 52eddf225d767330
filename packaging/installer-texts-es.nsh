; The installer's and the uninstaller's Spanish texts that replace NSIS's own,
; included by packaging/NSIS.template.in just before MUI_LANGUAGE. NSIS's
; Spanish is Spain's ("ordenador", "Presione", "directorio", "Ud.") and
; names the program without its article; these say "equipo", "carpeta",
; "haga clic" and "el Generador…", a Spanish read alike from Madrid to
; Buenos Aires, as the installer's own texts and the guides do.
;
; Two kinds, for the strings of the pages the installer shows: Modern UI's,
; given as defines, which its language file then takes in place of its own;
; and NSIS's built-in ones (^Name), set for Spanish (1034) before NSIS's
; language file is loaded, which then leaves them as they are.

; --- Modern UI's pages
!define MUI_TEXT_WELCOME_INFO_TITLE "Le damos la bienvenida a la instalación del $(^NameDA)"
!define MUI_TEXT_WELCOME_INFO_TEXT \
  "Este asistente instalará el $(^NameDA) en este equipo.$\r$\n$\r$\nSi el programa está abierto, ciérrelo antes de continuar.$\r$\n$\r$\n$_CLICK"
!define MUI_TEXT_DIRECTORY_TITLE "Elegir la carpeta de instalación"
!define MUI_TEXT_DIRECTORY_SUBTITLE "Elija la carpeta en la que se instalará el $(^NameDA)."
!define MUI_TEXT_INSTALLING_TITLE "Instalando"
!define MUI_TEXT_INSTALLING_SUBTITLE "Espere mientras se instala el $(^NameDA)."
!define MUI_TEXT_FINISH_TITLE "Instalación completada"
!define MUI_TEXT_FINISH_SUBTITLE "La instalación terminó correctamente."
!define MUI_TEXT_ABORT_TITLE "Instalación cancelada"
!define MUI_TEXT_ABORT_SUBTITLE "La instalación no terminó."
!define MUI_TEXT_FINISH_INFO_TITLE "El $(^NameDA) está instalado"
!define MUI_TEXT_FINISH_INFO_TEXT \
  "El $(^NameDA) está instalado en este equipo. Lo encontrará en el menú Inicio, junto a su guía.$\r$\n$\r$\nHaga clic en «Terminar» para cerrar este asistente."
!define MUI_TEXT_FINISH_INFO_REBOOT \
  "Para terminar la instalación del $(^NameDA), hay que reiniciar el equipo. ¿Desea reiniciarlo ahora?"
!define MUI_TEXT_FINISH_REBOOTNOW "Reiniciar ahora"
!define MUI_TEXT_FINISH_REBOOTLATER "Reiniciar más tarde"
!define MUI_TEXT_ABORTWARNING "¿Seguro que desea salir de la instalación del $(^Name)?"
!define MUI_UNTEXT_CONFIRM_TITLE "Desinstalar el $(^NameDA)"
!define MUI_UNTEXT_CONFIRM_SUBTITLE "Quitar el $(^NameDA) de este equipo."
!define MUI_UNTEXT_UNINSTALLING_TITLE "Desinstalando"
!define MUI_UNTEXT_UNINSTALLING_SUBTITLE "Espere mientras se desinstala el $(^NameDA)."
!define MUI_UNTEXT_FINISH_TITLE "Desinstalación completada"
!define MUI_UNTEXT_FINISH_SUBTITLE "La desinstalación terminó correctamente."
!define MUI_UNTEXT_ABORT_TITLE "Desinstalación cancelada"
!define MUI_UNTEXT_ABORT_SUBTITLE "La desinstalación no terminó."
; The install-mode page has texts of the installer's own; these are its
; defaults, which would otherwise still be in the installer.
!define MULTIUSER_TEXT_INSTALLMODE_TITLE "Elegir para quién instalar"
!define MULTIUSER_TEXT_INSTALLMODE_SUBTITLE \
  "Elija si desea instalar el $(^NameDA) solo para usted o para todos los usuarios de este equipo."
!define MULTIUSER_INNERTEXT_INSTALLMODE_TOP \
  "Elija si desea instalar el $(^NameDA) solo para usted o para todos los usuarios de este equipo. $(^ClickNext)"
!define MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS "Instalar para todos los usuarios de este equipo"
!define MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER "Instalar solo para mí"

; --- NSIS's own: the window's title, the folder page, the uninstaller's
; confirmation, the list of what is being done, the file error, and every
; other one that says what script/lib/check_installer_texts.py refuses
LangString ^SetupCaption 1034 "Instalación del $(^Name)"
LangString ^UninstallCaption 1034 "Desinstalación del $(^Name)"
LangString ^ClickNext 1034 "Haga clic en «Siguiente» para continuar."
LangString ^ClickInstall 1034 "Haga clic en «Instalar» para comenzar la instalación."
LangString ^ClickUninstall 1034 "Haga clic en «Desinstalar» para comenzar la desinstalación."
LangString ^DirText 1034 \
  "El $(^NameDA) se instalará en la carpeta siguiente, dentro de su perfil de usuario. Para instalarlo en otra carpeta de su perfil, haga clic en «Examinar» y elíjala. $_CLICK"
LangString ^DirSubText 1034 "Carpeta de destino"
LangString ^DirBrowseText 1034 "Elija la carpeta en la que se instalará el $(^NameDA):"
LangString ^SpaceAvailable 1034 "Espacio disponible: "
LangString ^SpaceRequired 1034 "Espacio necesario: "
LangString ^UnDirText 1034 \
  "El $(^NameDA) se desinstalará de la carpeta siguiente. Para desinstalarlo de otra, haga clic en «Examinar» y elíjala. $_CLICK"
LangString ^UnDirBrowseText 1034 "Elija la carpeta de la que se desinstalará el $(^NameDA):"
LangString ^DirSubCaption 1034 ": Carpeta de instalación"
LangString ^UnDirSubCaption 1034 ": Carpeta de desinstalación"
LangString ^LicenseText 1034 \
  "Lea el contrato de licencia antes de instalar el $(^NameDA). Si acepta todos sus términos, haga clic en «Acepto»."
LangString ^UnLicenseText 1034 \
  "Lea el contrato de licencia antes de desinstalar el $(^NameDA). Si acepta todos sus términos, haga clic en «Acepto»."
LangString ^UninstallingText 1034 "El $(^NameDA) se desinstalará de la carpeta siguiente. $_CLICK"
LangString ^UninstallingSubText 1034 "Desinstalando de:"
LangString ^FileError 1034 \
  "No se puede escribir el archivo:$\r$\n$\t$\"$0$\"$\r$\nHaga clic en «Anular» para cancelar la instalación, en «Reintentar» para volver a intentarlo o en «Omitir» para pasar por alto este archivo."
LangString ^FileError_NoIgnore 1034 \
  "No se puede escribir el archivo:$\r$\n$\t$\"$0$\"$\r$\nHaga clic en «Reintentar» para volver a intentarlo o en «Cancelar» para cancelar la instalación."
LangString ^CreateFolder 1034 "Creando la carpeta: "
LangString ^OutputFolder 1034 "Carpeta de destino: "
LangString ^Extract 1034 "Extrayendo: "
LangString ^ErrorWriting 1034 "Extrayendo: error al escribir el archivo "
LangString ^Exec 1034 "Ejecutando: "
LangString ^ExecShell 1034 "Ejecutando: "
LangString ^Delete 1034 "Eliminando el archivo: "
LangString ^RemoveFolder 1034 "Eliminando la carpeta: "
LangString ^CopyDetails 1034 "Copiar los detalles al portapapeles"
