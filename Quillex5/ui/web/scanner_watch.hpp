#pragma once

// The keyboard-wedge scanner's watch over the whole application: an event filter on the application that
// feeds every key press to the runs of `ScannerBursts`, and the readers of the windows that take codes. The
// add-from-the-web sheet's reader takes a code out of its fields and puts it into the basket; the collection
// window's reader queues it for the sheet (ScannedForWeb). Anywhere else a code typed into a field is
// rewritten there as its digits. Held keys go back to the widget they were meant for, in order.
//
//   ScannerWatch::shared().enroll(window, ScannerWatch::Reader{true, [](std::string code) {...}},
//   scheduling);
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Quillex5/model/web/scanner_bursts.hpp"

class QKeyEvent;
class QWidget;

namespace quillex::app {

class ScannerWatch final : public QObject {
 public:
  struct Reader {
    // A sheet's fields never keep a code; a window's keep it as its digits.
    bool sheet = false;
    std::function<void(const std::string& code)> take;
  };

  // The application's watch, made and installed at the first call.
  static ScannerWatch& shared();
  ScannerWatch();
  ~ScannerWatch() override;

  // A window takes codes while it lives and until it is withdrawn. The runs' end timer and clock are those
  // of the window enrolled last, taken while no run is open.
  void enroll(QWidget* window, Reader reader, const Scheduling& scheduling);
  void withdraw(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Held {
    QPointer<QObject> target;
    std::unique_ptr<QKeyEvent> event;
  };
  const Reader* reader_of(std::uintptr_t window) const;
  ScannerBursts::Delivery deliver(const ScannerBursts::Run& run);
  void replay(const std::vector<int>& held);

  Scheduling scheduling_;
  std::map<QWidget*, std::pair<QPointer<QWidget>, Reader>> readers_;
  std::map<int, Held> held_;
  // The fields of the open run, which may go while it runs.
  std::map<std::uintptr_t, QPointer<QWidget>> editors_;
  int next_ = 0;
  bool replaying_ = false;
  std::unique_ptr<ScannerBursts> bursts_;
};

}  // namespace quillex::app
