#include "message_recorder.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace sopa::testing {

MessageRecorder::MessageRecorder() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

QStringList MessageRecorder::texts() const {
    QStringList result;
    for (const ShownMessage& message : messages_) {
        result.append(message.text);
    }
    return result;
}

void MessageRecorder::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box == last_ || !box->isVisible()) {
        return;
    }
    last_ = box;
    ShownMessage message{box->windowTitle(),
                         box->text(),
                         box->textFormat(),
                         {},
                         box->windowModality() == Qt::ApplicationModal,
                         box->parentWidget()};
    for (const QAbstractButton* button : box->buttons()) {
        message.buttons.append(button->text());
    }
    messages_.push_back(message);
    if (while_shown_) {
        while_shown_();
    }
    if (!box->buttons().isEmpty()) {
        QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    }
}

}  // namespace sopa::testing
