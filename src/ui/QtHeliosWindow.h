// The thermal printer window seam filled with the real THeliosForm: every
// call runs on the window thread (the calling loop thread waits for it).
#pragma once

#include <QPointer>
#include <atomic>

#include "printer/HeliosWindowSeam.h"
#include "ui/HeliosForm.h"

namespace hpil {

class Host;
class SettingsFile;

class QtHeliosWindow : public HeliosWindowSeam {
 public:
  // Create on the window thread; the host, the settings and the services
  // outlive this. The host is also the window's desktop unless one is given.
  QtHeliosWindow(Host& host, SettingsFile& settings, HeliosFormServices services = {});
  // Frees a window that still exists (it saves its settings).
  ~QtHeliosWindow() override;
  QtHeliosWindow(const QtHeliosWindow&) = delete;
  QtHeliosWindow& operator=(const QtHeliosWindow&) = delete;

  void ShowPrinterWindow() override;
  void ClosePrinterWindow() override;
  bool WindowExists() const override { return Exists_.load(); }
  // Without a window the line is dropped.
  void PrintLine(const HeliosLine& line, HeliosStatusWord& status) override;

  // The window, or null; window thread only.
  THeliosForm* Form() const { return Form_.data(); }

 private:
  void FreeForm();

  Host& Host_;
  SettingsFile& Settings_;
  HeliosFormServices Services_;
  QPointer<THeliosForm> Form_;
  QMetaObject::Connection FormGone_;
  std::atomic<bool> Exists_{false};
};

}  // namespace hpil
