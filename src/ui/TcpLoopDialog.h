// The virtual loop's settings: the in port (and the address it listens on)
// and the out host and port. The values take effect at Restart.
#pragma once

#include <QDialog>

#include "core/TcpLine.h"

class QLineEdit;
class QSpinBox;

namespace hpil {

class TcpLoopDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TcpLoopDialog(const TcpLoopSettings& values, QWidget* parent = nullptr);

  // The values as the dialog holds them; the out host is trimmed and an
  // IPv6 address loses its brackets.
  TcpLoopSettings Values() const;

  QSpinBox* InPortBox() const { return InPort_; }
  QLineEdit* InAddressEdit() const { return InAddress_; }
  QLineEdit* OutHostEdit() const { return OutHost_; }
  QSpinBox* OutPortBox() const { return OutPort_; }

 private:
  QSpinBox* InPort_;
  QLineEdit* InAddress_;
  QLineEdit* OutHost_;
  QSpinBox* OutPort_;
};

}  // namespace hpil
