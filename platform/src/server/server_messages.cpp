// The server's message delivery: each window's queue and message thread, shortcuts, and
// the tasks run on the server's own thread.
#include "server/server.h"

#include "server/server_input.h"

#include <cctype>

namespace standin {

status_t Server::post(WindowCore& core, std::unique_ptr<BMessage> message) {
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (!core.shown || core.window == nullptr)
      return B_ERROR;  // hidden windows get no messages
  }
  std::lock_guard<std::mutex> queue(core.queue_mutex);
  core.queue.push_back(std::move(message));
  core.queue_cv.notify_all();
  return B_OK;
}

status_t Server::post(int32 window, std::unique_ptr<BMessage> message) {
  std::shared_ptr<WindowCore> core = find(window);
  return core ? post(*core, std::move(message)) : B_ERROR;
}

bool Server::press_shortcut(WindowCore& core, uint32 key, uint32 modifiers, bool send) {
  constexpr uint32 kModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
  const uint32 k = static_cast<uint32>(std::tolower(static_cast<int>(key)));
  std::unique_ptr<BMessage> copy;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    for (const Shortcut& s : core.shortcuts) {
      // A shortcut always includes the command key.
      if (s.key == k && (modifiers & kModifiers) == ((s.modifiers | B_COMMAND_KEY) & kModifiers)) {
        copy = std::make_unique<BMessage>(*s.message);
        break;
      }
    }
  }
  if (!copy)
    return false;
  if (send)
    post(core, std::move(copy));
  return true;
}

void Server::set_title(WindowCore& core, const char* title) {
  std::string text = shown_title(title);
  std::lock_guard<std::mutex> state(state_mutex_);
  core.title = std::move(text);
}

void Server::run_message_loop(std::shared_ptr<WindowCore> core) {
  LooperCore& looper = *core->looper;
  looper.loop_thread.store(std::this_thread::get_id());
  looper.thread.store(find_thread(nullptr));
  for (;;) {
    std::unique_ptr<BMessage> message;
    bool quit;
    {
      std::unique_lock<std::mutex> queue(core->queue_mutex);
      core->queue_cv.wait(
          queue, [&] { return !core->queue.empty() || core->quit_thread || core->quit_posted; });
      if (core->quit_thread)
        break;
      quit = core->quit_posted;
      if (!quit) {
        message = std::move(core->queue.front());
        core->queue.pop_front();
      }
      core->dispatching = true;
    }
    looper.lock();
    BWindow* window;
    {
      std::lock_guard<std::mutex> state(state_mutex_);
      window = quit || core->shown ? core->window : nullptr;
    }
    // A quit request keeps the lock through QuitRequested and the window's deletion.
    if (window != nullptr) {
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
    bool gone;
    {
      std::lock_guard<std::mutex> state(state_mutex_);
      gone = core->window == nullptr;
    }
    {
      std::lock_guard<std::mutex> queue(core->queue_mutex);
      core->dispatching = false;
      core->queue_cv.notify_all();
    }
    if (gone)
      break;
  }
  looper.running.store(false);
  looper.thread.store(-1);
  std::lock_guard<std::mutex> ended(looper.ended_mutex);
  looper.ended = true;
  looper.ended_cv.notify_all();
}

void Server::post_quit(WindowCore& core) {
  std::lock_guard<std::mutex> queue(core.queue_mutex);
  core.quit_posted = true;
  core.queue_cv.notify_all();
}

bool Server::wait_idle(WindowCore& core, int32 timeout_ms) {
  std::unique_lock<std::mutex> queue(core.queue_mutex);
  return core.queue_cv.wait_for(queue, std::chrono::milliseconds(timeout_ms),
                                [&] { return core.queue.empty() && !core.dispatching; });
}

void Server::post_task(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(task_mutex_);
  tasks_.push_back(std::move(task));
  task_cv_.notify_all();
}

void Server::run_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(task_mutex_);
      task_cv_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace standin
