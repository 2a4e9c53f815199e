// Host seams that particular devices need beyond the common Host: filled by
// the program with the real windows and print jobs, by tests with fakes.
// A null entry means "none": the device then works without it.
#pragma once

namespace hpil {

class HeliosWindowSeam;   // thermal printer window (printer/HeliosWindowSeam.h)
class ConsoleView;        // display device's console window (host/ConsoleView.h)
class PrintJobFactory;    // text print jobs on the default printer (host/PrintJob.h)

struct LinkServices {
  HeliosWindowSeam* HeliosWindow = nullptr;
  ConsoleView* Console = nullptr;
  PrintJobFactory* PrintJobs = nullptr;
};

}  // namespace hpil
