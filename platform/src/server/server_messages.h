// The server's message delivery: each window's queue and message thread, its shortcuts'
// messages, and the tasks run on the server's own thread.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace standin {

class Server;
struct WindowCore;

class Messages {
 public:
  explicit Messages(Server& server) : fServer(server) {}

  // Starts the server's own thread, which runs the tasks.
  void start_tasks();
  // Runs `task` later on the server's own thread.
  void post_task(std::function<void()> task);
  bool on_task_thread() const;

  // Queues a message for the window; B_ERROR when it is hidden or gone.
  status_t post(WindowCore& core, std::unique_ptr<BMessage> message);
  status_t post(int32 window, std::unique_ptr<BMessage> message);
  // Whether a shortcut matches; its message is posted when `send` holds.
  bool press_shortcut(WindowCore& core, uint32 key, uint32 modifiers, bool send = true);

  // Starts the window's message thread, once (its first Show).
  void start_loop(const std::shared_ptr<WindowCore>& core);
  // Ends the window's message thread; waits for it unless it is the calling thread.
  void end_loop(WindowCore& core);
  // Asks the loop to end the window (a Quit from another thread).
  void post_quit(WindowCore& core);
  // Drops the messages still queued (the window is hidden).
  void discard(WindowCore& core);
  bool wait_idle(WindowCore& core, int32 timeout_ms);

 private:
  void run_loop(const std::shared_ptr<WindowCore>& core);
  void run_tasks();

  Server& fServer;
  std::mutex fTaskLock;
  std::condition_variable fTaskCv;
  std::deque<std::function<void()>> fTasks;  // guarded by fTaskLock
  std::thread fTaskThread;
};

}  // namespace standin
