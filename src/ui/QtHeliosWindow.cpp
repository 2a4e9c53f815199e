/*
 * Drives one THeliosForm from the loop thread. Each call runs on the window thread through the
 * host and creates, prints to or deletes the form. Exists_ mirrors Form_ atomically so other
 * threads can read it.
 */
#include "ui/QtHeliosWindow.h"

#include "core/Host.h"

namespace hpil {

QtHeliosWindow::QtHeliosWindow(Host& host, SettingsFile& settings, HeliosFormServices services)
    : Host_(host), Settings_(settings), Services_(services) {
  if (!Services_.Desktop) Services_.Desktop = &host;
}

QtHeliosWindow::~QtHeliosWindow() { FreeForm(); }

void QtHeliosWindow::ShowPrinterWindow() {
  Host_.RunOnWindowThread([this] {
    if (Form_) return;
    Form_ = new THeliosForm(Settings_, Services_);
    // Freed by anyone else (the application going down), it no longer exists.
    FormGone_ = QObject::connect(Form_.data(), &QObject::destroyed, [this] { Exists_ = false; });
    Exists_ = true;
    Form_->show();
  });
}

void QtHeliosWindow::ClosePrinterWindow() {
  Host_.RunOnWindowThread([this] { FreeForm(); });
}

void QtHeliosWindow::FreeForm() {
  THeliosForm* form = Form_.data();
  Form_.clear();
  Exists_ = false;
  if (form) {
    // Disconnected before the delete, so the destroyed handler only catches deletions made
    // elsewhere.
    QObject::disconnect(FormGone_);
    delete form;
  }
}

void QtHeliosWindow::PrintLine(const HeliosLine& line, HeliosStatusWord& status) {
  // Capturing by reference relies on RunOnWindowThread being finished with the lambda when it
  // returns.
  Host_.RunOnWindowThread([&] {
    if (Form_) Form_->PrintLine(line, status);
  });
}

}  // namespace hpil
