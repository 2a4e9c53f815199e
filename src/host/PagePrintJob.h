// Graphics print jobs on the system printer, for the thermal printer window's
// copy of its paper. The pages are kept by the job until End hands them to
// the printer in one piece, so that Abort truly discards them: nothing reaches
// the printer before End. The program fills the factory with Qt PrintSupport
// (ui/QtPagePrintJob.h); tests print to PDF files. Window thread only.
#pragma once

#include <memory>
#include <string>

namespace hpil {

class PagePrintJob {
 public:
  // Discards the pages if End has not been called.
  virtual ~PagePrintJob() = default;
  // The printer's resolution in dots per inch, and the height of the
  // printable part of a page in printer dots.
  virtual int DpiX() const = 0;
  virtual int DpiY() const = 0;
  virtual int PageHeight() const = 0;
  // Starts a new page; the job starts on its first.
  virtual void NewPage() = 0;
  // A black rectangle on the current page, in printer dots from the top
  // left of the printable part.
  virtual void FillRect(int x, int y, int width, int height) = 0;
  // Hands the pages to the printer. False, with the printing system's
  // reason, when the printer does not take them.
  virtual bool End(std::string& error) = 0;
  // Drops the pages; nothing is printed.
  virtual void Abort() = 0;
};

class PagePrintJobFactory {
 public:
  virtual ~PagePrintJobFactory() = default;
  struct Begun {
    std::unique_ptr<PagePrintJob> Job;  // null when none began
    std::string Error;                  // why, when the printing system refused
  };
  // Asks the user for the printer (the print dialog) and begins a job with
  // this title. Cancel gives no job and no error.
  virtual Begun BeginPageJob(const std::string& title) = 0;
};

}  // namespace hpil
