// The main window's selectors, tape file box, SR&Q and printer buttons, and
// its layout with this platform's fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "devices/ParallelUnit.h"
#include "host/PortList.h"
#include "devices/SerialUnit.h"
#include "devices/TapeUnit.h"
#include "printer/HeliosStatus.h"
#include "printer/HeliosUnit.h"
#include "ui/QtHeliosWindow.h"
#include "support/LinkHarness.h"
#include "support/PseudoTerminal.h"
#include "ui/FrameMonitorView.h"
#include "ui/HpilForm.h"

namespace hpil {
namespace {

using namespace frames;

// A user's choice in a selector: the entry, then the change event.
void Choose(QComboBox* box, const QString& text) {
  // findText needs an exact match and gives -1 when there is none; the ASSERT then leaves only
  // this helper, so the calling test goes on with a failure recorded.
  const int at = box->findText(text);
  ASSERT_GE(at, 0) << text.toStdString();
  box->setCurrentIndex(at);
  // setCurrentIndex does not emit activated, so the signal is raised by hand; the form's handlers
  // then run as they would for a user's pick.
  emit box->activated(at);
}

// Answers the next file dialog that shows: with a name, or cancelled.
class DialogAnswer {
 public:
  // The timer fires inside the dialog's own event loop while click() is still waiting, and records
  // the title, filters and folder before answering.
  explicit DialogAnswer(std::optional<QString> name) {
    QObject::connect(&Timer_, &QTimer::timeout, [this, name] {
      // Every visible file dialog among the top-level windows is answered; hidden ones are
      // skipped.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        Title = dialog->windowTitle();
        Filters = dialog->nameFilters();
        Directory = dialog->directory().absolutePath();
        if (name) {
          dialog->selectFile(*name);
          static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own accept
        } else {
          dialog->reject();
        }
      }
    });
    // A 5 ms tick keeps polling for as long as this object lives; leaving its scope destroys the
    // timer and stops it.
    Timer_.start(5);
  }
  QString Title, Directory;
  QStringList Filters;

 private:
  QTimer Timer_;
};

class MainWindowControls : public ::testing::Test {
 protected:
  test::ScratchFolder Folder;
  // The empty files ttyUSB0 and ttyUSB1 in this folder stand for serial devices that discovery
  // should find.
  test::ScratchFolder Dev;  // a fake device folder
  std::unique_ptr<THpilForm> Form;

  // Each test writes its own settings, an empty tape image and the two fake devices before the
  // form reads them at construction.
  void Open(const std::string& settings = "[Interface]\nPort=PTY\n") {
    Folder.Write("hpil-server.ini", settings);
    Folder.Write("TAPE.LIF", "");
    Dev.Write("ttyUSB0", "");
    Dev.Write("ttyUSB1", "");
    Form = std::make_unique<THpilForm>(Folder.File("hpil-server"), nullptr, PortDiscovery([this] {
      // Path() ends with a separator (see the tape dialog test), so the last character is dropped
      // before the folder is searched.
      return DiscoverSerialDevices(Dev.Path().substr(0, Dev.Path().size() - 1));
    }));
  }
  XSerialDevice* Serial() { return Form->TheLink().SerialDevice(); }
  XTapeDevice* Tape() { return Form->TheLink().TapeDevice(); }
};

TEST_F(MainWindowControls, InterfaceAndSerialPortsNeverNameTheSamePort) {
  Open("[Interface]\nPort=COM1\n[SerialDevice]\nPort=COM2\n");
  QComboBox* interfacePort = Form->InterfacePortComboBox();
  QComboBox* serialPort = Form->SerialPortComboBox();
  EXPECT_EQ(interfacePort->currentText(), "COM1");
  EXPECT_EQ(serialPort->currentText(), "COM2");

  // The interface taking COM2 collides with the serial port, which moves to the next name, COM3.
  Choose(interfacePort, "COM2");  // the serial port moves on, and the device learns it
  EXPECT_EQ(serialPort->currentText(), "COM3");
  EXPECT_EQ(Serial()->Line().Port, "COM3");
  EXPECT_EQ(Form->TheLink().InterfacePort(), "COM2");

  Choose(serialPort, "COM9");
  // With the serial port on COM9, the last entry, the interface taking COM9 pushes it round to
  // COM1.
  Choose(interfacePort, "COM9");  // wraps to the first
  EXPECT_EQ(serialPort->currentText(), "COM1");

  // When the serial selector makes the clash, the interface port is the one that moves, here from
  // COM9 round to COM1.
  Choose(serialPort, "COM9");  // the interface port moves on instead
  EXPECT_EQ(interfacePort->currentText(), "COM1");
  EXPECT_EQ(Form->TheLink().InterfacePort(), "COM1");
  EXPECT_EQ(Serial()->Line().Port, "COM9");

  // Discovered devices are excluded the same way, and a by-name twin too.
  serialPort->showPopup();  // the list is asked for when it opens
  serialPort->hidePopup();
  interfacePort->showPopup();
  interfacePort->hidePopup();
  const QString usb0 = QString::fromStdString(Dev.File("ttyUSB0"));
  const QString usb1 = QString::fromStdString(Dev.File("ttyUSB1"));
  ASSERT_GE(serialPort->findText(usb1), 0);
  Choose(serialPort, usb0);
  // The interface taking ttyUSB0 from the serial port moves the serial port on to ttyUSB1.
  Choose(interfacePort, usb0);
  EXPECT_EQ(serialPort->currentText(), usb1);
  // With the interface on COM1, the serial port picking COM1 moves the interface on to COM2.
  Choose(interfacePort, "COM1");
  Choose(serialPort, "COM1");
  EXPECT_EQ(interfacePort->currentText(), "COM2");
}

TEST_F(MainWindowControls, SerialLineAndParallelPortReachTheDevices) {
  Open("[Interface]\nPort=PTY\n[SerialDevice]\nPort=/dev/serial/by-id/gone\n[ParallelDevice]\nPort=/tmp/lp\n");
  // Names in no list still show, and still work.
  EXPECT_EQ(Form->SerialPortComboBox()->currentText(), "/dev/serial/by-id/gone");
  EXPECT_EQ(Form->ParallelPortComboBox()->currentText(), "/tmp/lp");
  EXPECT_EQ(Form->InterfacePortComboBox()->currentText(), "PTY");
  // The interface port can only be picked from the list, never typed.
  EXPECT_FALSE(Form->InterfacePortComboBox()->isEditable()) << "choose only";

  Choose(Form->BaudRateComboBox(), "2400");
  Choose(Form->ParityComboBox(), "MARK");
  Choose(Form->ByteSizeComboBox(), "7");
  Choose(Form->StopBitsComboBox(), "2");
  const SerialDeviceSettings line = Serial()->Line();
  EXPECT_EQ(line.Port, "/dev/serial/by-id/gone");
  EXPECT_EQ(line.BaudRate, 2400);
  // MARK reaches the device, and the settings file, as parity number 3.
  EXPECT_EQ(line.Parity, 3);
  EXPECT_EQ(line.ByteSize, 7);
  EXPECT_EQ(line.StopBits, 2);
  Choose(Form->ParallelPortComboBox(), "LPT2");
  EXPECT_EQ(Form->TheLink().ParallelDevice()->Port(), "LPT2");

  // Destroying the form shuts the link down; a new SettingsFile then reads back what was written.
  Form.reset();  // the shutdown writes what was chosen
  SettingsFile settings(Folder.File("hpil-server.ini"));
  EXPECT_EQ(settings.ReadText("SerialDevice", "BaudRate", ""), "2400");
  EXPECT_EQ(settings.ReadText("SerialDevice", "Parity", ""), "3");
  EXPECT_EQ(settings.ReadText("SerialDevice", "ByteSize", ""), "7");
  EXPECT_EQ(settings.ReadText("SerialDevice", "StopBits", ""), "2");
  EXPECT_EQ(settings.ReadText("ParallelDevice", "Port", ""), "LPT2");
}

TEST_F(MainWindowControls, CancellingTheTapeDialogLeavesTheDriveUntouched) {
  Open();
  const std::string before = Tape()->FileName();
  // The name and handle are kept so the test can show that a cancelled dialog neither closes nor
  // reopens the tape file.
  const int handle = Tape()->FileHandle();
  EXPECT_EQ(Form->TapeFileEdit()->text().toStdString(), before);
  EXPECT_TRUE(Form->TapeFileEdit()->isReadOnly());
  {
    DialogAnswer answer(std::nullopt);
    Form->FileNameButton()->click();
    EXPECT_EQ(answer.Title, "Tape File?");
    EXPECT_EQ(answer.Filters, (QStringList{"LIF Files (*.LIF)", "All Files (*.*)"}));
    // The dialog opens in the settings folder; its path has no trailing separator, so one is added
    // before comparing.
    EXPECT_EQ(answer.Directory.toStdString() + "/", Folder.Path());
  }
  EXPECT_EQ(Tape()->FileName(), before);
  EXPECT_EQ(Tape()->FileHandle(), handle);
  EXPECT_EQ(Form->TapeFileEdit()->text().toStdString(), before);
}

TEST_F(MainWindowControls, ChoosingATapeFileReopensTheDriveWhileTheLoopRuns) {
  Open();
  Folder.Write("OTHER.LIF", std::string(512 * 256, '\x5A'));
  // The controller keeps the loop busy with the drive while the window reopens it.
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  // The controller makes drive 2 a talker and polls it over and over; each answer of exactly two
  // frames is counted, and that count shows whether the loop is still being served.
  std::thread controller([&] {
    test::TestController ctl(Form->TheLink().PeerPath());
    ctl.Send(TAD + 2);
    while (!stop) {
      if (ctl.Transact(SST).size() == 2) ++answers;
    }
    ctl.Send(UNT);
  });
  // More than three answers before the dialog opens prove the loop is already running.
  ASSERT_TRUE(test::WaitFor([&] { return answers > 3; }));
  {
    // The name is given without an extension; the drive ends up on OTHER.LIF, so .LIF is added.
    DialogAnswer answer(QString::fromStdString(Folder.File("OTHER")));  // typed without extension
    Form->FileNameButton()->click();
  }
  const int before = answers;
  // More answers after the reopen show that the loop was not stopped for it.
  EXPECT_TRUE(test::WaitFor([&] { return answers > before + 3; })) << "the loop goes on";
  stop = true;
  controller.join();
  EXPECT_EQ(Tape()->FileName(), Folder.File("OTHER.LIF"));
  // A handle of 0 or more means the new file was opened.
  EXPECT_GE(Tape()->FileHandle(), 0);
  EXPECT_EQ(Form->TapeFileEdit()->text().toStdString(), Folder.File("OTHER.LIF"));
  Form.reset();
  SettingsFile settings(Folder.File("hpil-server.ini"));
  EXPECT_EQ(settings.ReadText("TapeDevice", "FileName", ""), Folder.File("OTHER.LIF"));
}

TEST_F(MainWindowControls, ServiceRequestGoesOutOnTheLine) {
  Open();
  test::TestController ctl(Form->TheLink().PeerPath());
  Form->SendSrqButton()->click();
  // A click on SR&Q writes two bytes to the peer, 0xFF and then 0x00.
  EXPECT_EQ(ctl.ReceiveByte(), std::optional<std::uint8_t>(0xFF));
  EXPECT_EQ(ctl.ReceiveByte(), std::optional<std::uint8_t>(0x00));
}

TEST_F(MainWindowControls, PrinterButtonCreatesAndFreesThePrinterWindow) {
  Open();
  XHeliosDevice* helios = Form->HeliosDevice();
  ASSERT_NE(helios, nullptr);
  // Status is cleared first, so the reset that comes with a new window shows up as AfterReset.
  helios->State().Status.Store(0);
  Form->HeliosButton()->click();
  ASSERT_TRUE(Form->HeliosWindow().WindowExists());
  ASSERT_NE(Form->HeliosWindow().Form(), nullptr);
  EXPECT_TRUE(Form->HeliosWindow().Form()->isVisible());
  EXPECT_EQ(helios->State().Status.Load(), helios::AfterReset) << "a new window resets the printer";
  // A hidden window still exists, so the next click frees it rather than showing it again.
  Form->HeliosWindow().Form()->hide();  // hidden still counts as there: the button frees it
  Form->HeliosButton()->click();
  EXPECT_FALSE(Form->HeliosWindow().WindowExists());
  EXPECT_EQ(Form->HeliosWindow().Form(), nullptr);
  // Alt+P does the same.
  Form->show();
  QApplication::setActiveWindow(Form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_P, Qt::AltModifier);
  // Alt+P animates the button's click, so the window appears only after a delay; qWaitFor keeps
  // processing events until it does.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->HeliosWindow().WindowExists(); }));  // an animated click
}

TEST_F(MainWindowControls, NoCaptionIsCutAndTheTabOrderIsAsDesigned) {
  Open();
  Form->show();
  QApplication::setActiveWindow(Form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  EXPECT_EQ(QApplication::focusWidget(), Form->SendEdit()) << "focus in the send box at first show";
  EXPECT_EQ(Form->minimumSize(), Form->maximumSize()) << "fixed size";
  EXPECT_GE(Form->width(), THpilForm::DesignClientWidth);

  for (QWidget* w : Form->centralWidget()->findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      // The & marks are stripped because they only underline the mnemonic and take no width; 6
      // pixels are allowed for the button's frame.
      const QString caption = QString(button->text()).remove('&');
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(caption) + 6) << caption.toStdString();
    } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) {
      EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className() << " "
                                                  << w->property("text").toString().toStdString();
    }
    // Every child has to lie wholly inside the central widget, or it would be clipped.
    EXPECT_TRUE(Form->centralWidget()->rect().contains(w->geometry())) << w->metaObject()->className();
  }
  for (QComboBox* box : Form->centralWidget()->findChildren<QComboBox*>())
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->currentText().toStdString();
  // The arrangement: rows of selectors, the monitor, the send row.
  EXPECT_EQ(Form->BaudRateComboBox()->y(), Form->SerialPortComboBox()->y());
  EXPECT_LT(Form->StopBitsComboBox()->geometry().right(), Form->RestartButton()->x());
  EXPECT_LT(Form->MonitorCheckBox()->geometry().bottom(), Form->Monitor()->y());
  EXPECT_EQ(Form->SendEdit()->y(), Form->Monitor()->geometry().bottom() + 2);
  EXPECT_EQ(Form->SendSrqButton()->geometry().right(), Form->centralWidget()->width() - 1);

  std::vector<QWidget*> seen;
  Form->InterfacePortComboBox()->setFocus();
  // Ten Tab presses starting from the interface port record each widget that focus passes through.
  for (int i = 0; i < 10; ++i) {
    seen.push_back(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  const std::vector<QWidget*> expected = {
      Form->InterfacePortComboBox(), Form->ParallelPortComboBox(), Form->SerialPortComboBox(),
      Form->TapeFileEdit(), Form->BaudRateComboBox(), Form->ParityComboBox(),
      Form->ByteSizeComboBox(), Form->StopBitsComboBox(), Form->MonitorCheckBox(), Form->SendEdit()};
  EXPECT_EQ(seen, expected);
}

// A port named by its path shows whole in its selector, and the rest of the
// window makes room for it.
TEST_F(MainWindowControls, APortNamedByItsPathShowsWhole) {
  test::PseudoTerminal line;  // an emulator's own pseudo-terminal
  Open("[Interface]\nPort=" + line.SlavePath() + "\n[SerialDevice]\nPort=/dev/ttyACM7\n");
  for (PortComboBox* box : {Form->InterfacePortComboBox(), Form->SerialPortComboBox()}) {
    // A combo box with the same font, sized to its contents and holding only this text, gives the
    // width needed to show the name whole.
    QComboBox reference;
    reference.setFont(box->font());
    reference.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    reference.addItem(box->currentText());
    EXPECT_GE(box->width(), reference.sizeHint().width()) << box->currentText().toStdString();
  }
  // The Stop Bits selector must still end before Restart begins, and Restart must fit in the
  // window, so the wider selectors did not push the rest off the edge.
  EXPECT_LT(Form->StopBitsComboBox()->geometry().right(), Form->RestartButton()->x());
  EXPECT_LT(Form->RestartButton()->geometry().right(), Form->width());
}

}  // namespace
}  // namespace hpil
