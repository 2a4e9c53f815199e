/*
 * Edits the virtual loop's TCP settings: two port spin boxes and two line edits, filled from the
 * given values. OK accepts and Cancel rejects, and the caller reads the result back through
 * Values.
 */
#include "ui/TcpLoopDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace hpil {
namespace {

QSpinBox* PortBox(int value, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(1, 65535);
  // An out-of-range stored port, such as 0 or 70000, is shown as 1 rather than clamped.
  box->setValue(value >= 1 && value <= 65535 ? value : 1);
  return box;
}

std::string Unbracketed(QString text) {
  text = text.trimmed();
  // Needs more than two characters, so "[]" stays as it is, while "[::1]" becomes "::1".
  if (text.size() > 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
    text = text.mid(1, text.size() - 2);
  return text.toStdString();
}

}  // namespace

TcpLoopDialog::TcpLoopDialog(const TcpLoopSettings& values, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Virtual Loop over TCP"));
  setObjectName(QStringLiteral("TcpLoopDialog"));
  InPort_ = PortBox(values.InPort, this);
  InAddress_ = new QLineEdit(QString::fromStdString(values.InAddress), this);
  InAddress_->setPlaceholderText(tr("loopback only"));
  InAddress_->setToolTip(tr("Empty: only programs on this machine can connect.\n"
                            "* or an address: the loop is reachable from the network,\n"
                            "and whoever connects can read and write the tape."));
  OutHost_ = new QLineEdit(QString::fromStdString(values.OutHost), this);
  OutPort_ = PortBox(values.OutPort, this);

  auto* form = new QFormLayout;
  form->addRow(tr("In port (the device before us connects here)"), InPort_);
  form->addRow(tr("Listen on"), InAddress_);
  form->addRow(tr("Out host (the device after us)"), OutHost_);
  form->addRow(tr("Out port"), OutPort_);
  auto* note = new QLabel(tr("The new values take effect at Restart."), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(buttons);
}

TcpLoopSettings TcpLoopDialog::Values() const {
  TcpLoopSettings values;
  values.InPort = InPort_->value();
  // An empty listen address stays empty, which the tooltip describes as loopback only.
  values.InAddress = Unbracketed(InAddress_->text());
  values.OutHost = Unbracketed(OutHost_->text());
  // An empty out host becomes "localhost" instead of being saved blank.
  if (values.OutHost.empty()) values.OutHost = "localhost";
  values.OutPort = OutPort_->value();
  return values;
}

}  // namespace hpil
