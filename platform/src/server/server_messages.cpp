// The server's message delivery: each window's queue and message thread, shortcuts, and
// the tasks run on the server's own thread.
#include "server/server_messages.h"

#include "server/server.h"
#include "server/server_input.h"
#include "server/server_threads.h"

namespace standin {

// Runs two kinds of threads: one that takes tasks in order, and one for each window that takes
// messages from its queue and calls the window's hooks under the looper lock. Posting threads add
// to a queue under its mutex and wake the waiting thread through its condition. A window's loop
// starts with start_loop and ends through end_loop, or once the window is found destroyed after a
// dispatch. The queue's mutex is not held while hooks run, so a hook can post to its own window.
void Messages::start_tasks() {
  fTaskThread = start_thread([this] { run_tasks(); });
}

void Messages::post_task(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(fTaskLock);
  fTasks.push_back(std::move(task));
  fTaskCv.notify_all();
}

bool Messages::on_task_thread() const {
  return std::this_thread::get_id() == fTaskThread.get_id();
}

void Messages::run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(fTaskLock);
      fTaskCv.wait(lock, [&] { return !fTasks.empty(); });
      task = std::move(fTasks.front());
      fTasks.pop_front();
    }
    // Run with the lock released, so a task can post further tasks without deadlock.
    task();
  }
}

status_t Messages::post(WindowCore& core, std::unique_ptr<BMessage> message) {
  if (!fServer.windows().takes_messages(core))
    return B_ERROR;  // hidden windows get no messages
  std::lock_guard<std::mutex> lock(core.queue.mutex);
  core.queue.messages.push_back(std::move(message));
  core.queue.cv.notify_all();
  return B_OK;
}

status_t Messages::post(int32 window, std::unique_ptr<BMessage> message) {
  std::shared_ptr<WindowCore> core = fServer.windows().find(window);
  return core ? post(*core, std::move(message)) : B_ERROR;
}

bool Messages::press_shortcut(WindowCore& core, uint32 key, uint32 modifiers, bool send) {
  std::unique_ptr<BMessage> message = fServer.windows().shortcut_message(core, key, modifiers);
  if (!message)
    return false;
  // The result of the post is not looked at: a match is reported even when the window takes no
  // messages.
  if (send)
    post(core, std::move(message));
  return true;
}

void Messages::start_loop(const std::shared_ptr<WindowCore>& core) {
  std::lock_guard<std::mutex> lock(core->queue.mutex);
  // Checked under the queue's mutex, so two callers cannot both start a thread.
  if (core->queue.thread.joinable())
    return;
  core->looper->running.store(true);
  // The lambda holds a shared reference, which keeps the core alive until run_loop returns, even
  // after end_loop has detached the thread.
  core->queue.thread = start_thread([this, core] { run_loop(core); });
}

void Messages::end_loop(WindowCore& core) {
  {
    std::lock_guard<std::mutex> lock(core.queue.mutex);
    core.queue.quit_thread = true;
    core.queue.cv.notify_all();
  }
  std::thread& thread = core.queue.thread;
  if (!thread.joinable())
    return;
  // A thread cannot join itself, as when a window is ended from one of its own hooks; it is
  // detached and finishes its loop alone.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

void Messages::run_loop(const std::shared_ptr<WindowCore>& core) {
  LooperCore& looper = *core->looper;
  WindowCore::Queue& queue = core->queue;
  looper.loop_thread.store(std::this_thread::get_id());
  looper.thread.store(find_thread(nullptr));
  for (;;) {
    std::unique_ptr<BMessage> message;
    bool quit;
    {
      std::unique_lock<std::mutex> lock(queue.mutex);
      queue.cv.wait(
          lock, [&] { return !queue.messages.empty() || queue.quit_thread || queue.quit_posted; });
      // Tested before the queue, so messages still waiting are not dispatched once the thread is
      // told to end.
      if (queue.quit_thread)
        break;
      // A posted quit goes ahead of queued messages; `message` then stays null and is not touched
      // below.
      quit = queue.quit_posted;
      if (!quit) {
        message = std::move(queue.messages.front());
        queue.messages.pop_front();
      }
      // Set under the same lock as the removal, so wait_idle cannot see an empty queue between the
      // two and take the window for idle.
      queue.dispatching = true;
    }
    looper.lock();
    // A quit request keeps the lock through QuitRequested and the window's deletion.
    if (BWindow* window = fServer.windows().receiver(*core, quit)) {
      if (quit) {
        window->Quit();
      } else if (message->what == B_QUIT_REQUESTED) {
        if (window->QuitRequested())
          window->Quit();
      } else if (!dispatch_input(*core, *window, message.get())) {
        core->current = message.get();
        window->MessageReceived(message.get());
        core->current = nullptr;
      }
    }
    looper.unlock();
    // Asked of the server's records through the core, since the window object may have been
    // deleted by its Quit.
    const bool gone = fServer.windows().destroyed(*core);
    {
      std::lock_guard<std::mutex> lock(queue.mutex);
      queue.dispatching = false;
      queue.cv.notify_all();
    }
    if (gone)
      break;
  }
  looper.running.store(false);
  looper.thread.store(-1);
  // Set last, so a thread woken by it finds `running` and `thread` already cleared.
  std::lock_guard<std::mutex> ended(looper.ended_mutex);
  looper.ended = true;
  looper.ended_cv.notify_all();
}

void Messages::post_quit(WindowCore& core) {
  std::lock_guard<std::mutex> lock(core.queue.mutex);
  core.queue.quit_posted = true;
  core.queue.cv.notify_all();
}

void Messages::discard(WindowCore& core) {
  std::lock_guard<std::mutex> lock(core.queue.mutex);
  core.queue.messages.clear();
}

bool Messages::wait_idle(WindowCore& core, int32 timeout_ms) {
  WindowCore::Queue& queue = core.queue;
  std::unique_lock<std::mutex> lock(queue.mutex);
  // Idle needs an empty queue and no hook running; the loop's notice after each dispatch makes
  // this be tested again. False means the time ran out first.
  return queue.cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return queue.messages.empty() && !queue.dispatching; });
}

}  // namespace standin
