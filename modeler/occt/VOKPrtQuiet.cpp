/*
 * Clears the default messenger's printers for the whole process, and lends std::cout a string
 * buffer that nested captures must give back in reverse order.
 */
#include "VOKPrtQuiet.h"

#include <iostream>
#include <mutex>

#include <Message.hxx>
#include <Message_Messenger.hxx>

namespace vok::modeler {

void Quiet() {
  static std::once_flag once;
  std::call_once(once, [] {
    const Handle(Message_Messenger)& m = Message::DefaultMessenger();
    m->ChangePrinters().Clear();
  });
}

CoutCapture::CoutCapture() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
CoutCapture::~CoutCapture() { std::cout.rdbuf(old_); }

}  // namespace vok::modeler
