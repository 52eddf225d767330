#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace sopa::testing {

/// What one message box showed.
struct ShownMessage {
    QString caption;
    QString text;
    Qt::TextFormat format;
    QStringList buttons;
    bool application_modal;
    QWidget* parent;
};

/// Watches for message boxes while it lives: each one is recorded and
/// dismissed with a click on its button once it is the active modal widget,
/// from within the box's own event loop.
class MessageRecorder {
  public:
    MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const std::vector<ShownMessage>& messages() const { return messages_; }
    /// The texts of the messages shown so far, in order.
    QStringList texts() const;

    /// Runs `action` while each later box is shown, before it is dismissed.
    void while_shown(std::function<void()> action) { while_shown_ = std::move(action); }

  private:
    void poll();

    QTimer timer_;
    QPointer<QMessageBox> last_;
    std::vector<ShownMessage> messages_;
    std::function<void()> while_shown_;
};

}  // namespace sopa::testing
