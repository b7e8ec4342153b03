// The direct-window handshake, the centre of the server: one change of the model at a time,
// the notices each change brings to the direct windows, their delivery through each
// window's connection thread within the hook's deadline, and the screen queries, which
// wait until no hook is being waited for.
#pragma once

#include <Accelerant.h>
#include <DirectWindow.h>
#include <Rect.h>
#include <standin/Control.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace standin {

class Server;
struct WindowCore;

class Handshake {
 public:
  explicit Handshake(Server& server) : fServer(server) {}

  // Begins a change of the model; it lasts as long as the lock returned, through commit.
  std::unique_lock<std::mutex> begin_change() { return std::unique_lock<std::mutex>(fChangeLock); }
  // Brings the screen and every direct window's connection up to date with the model; the
  // caller holds the change. Paints what changes hands, and delivers each notice due.
  void commit(bool buffer_replaced);

  // The connection thread of a direct window, which calls its hook.
  void start_connection(WindowCore& core, BDirectWindow* direct);
  void stop_connection(WindowCore& core);

  // Notices of the caller's making.
  Notice current_notice(const WindowCore& core) const;
  void deliver_raw(WindowCore& core, const Notice& notice);
  // The next start notice comes this long (host time) after the change that brings it.
  void delay_start(bigtime_t microseconds) { fStartDelay.store(microseconds); }

  void set_deadline(bigtime_t microseconds) { fDeadline.store(microseconds); }
  bigtime_t deadline() const { return fDeadline.load(); }

  // The screen's frame, format and mode as BScreen asks for them: answered by the server's
  // own thread once no hook is being waited for; once the server is gone, from what is known.
  BRect query_frame();
  color_space query_format();
  status_t query_mode(display_mode* mode);
  // The server is gone: queries waiting for its answer are answered on their own threads.
  void server_gone();

 private:
  // Waits for the hook at most the deadline.
  void deliver(WindowCore& core, std::shared_ptr<direct_buffer_info> info);
  // Runs `answer` on the server's thread once no hook is being waited for.
  void ask_server(const std::function<void()>& answer);
  // Whether the window's start notice waits (a delay asked for is taken here, and a change
  // that brings the notice is made when it is over); during a change.
  bool start_waits(WindowCore& core);

  Server& fServer;
  std::mutex fChangeLock;
  std::atomic<bigtime_t> fDeadline{500000};
  std::atomic<bigtime_t> fStartDelay{0};
  // Deliveries waiting for a hook; the server answers no query meanwhile.
  std::mutex fHookWaitLock;
  std::condition_variable fHookWaitCv;
  int fHooksWaitedFor = 0;  // guarded by fHookWaitLock
  // A query's answer, given on the server's thread or, once it is gone, by the asker.
  std::mutex fAnswerLock;
  std::condition_variable fAnswerCv;
};

}  // namespace standin
