/*
 * Runs a job on a new POSIX thread with a chosen name and stack size, and blocks until it ends.
 * The Job lives on the caller's stack, which stays valid because the caller joins before
 * returning.
 */
#include <pthread.h>

#include <cstring>
#include <string>

#include "platform/thread.hpp"

namespace platform {
namespace {

struct Job {
  std::string name;
  std::move_only_function<void()> work;
};

void* run(void* data) {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), job->name.c_str());
  job->work();
  return nullptr;
}

}  // namespace

Result<> run_on_thread_and_join(std::string_view name, std::size_t stack_bytes,
                                std::move_only_function<void()> job) {
  // Thread names are limited to 15 bytes here.
  Job work{std::string(name.substr(0, 15)), std::move(job)};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  // A rejected stack size skips creation, so no thread starts and that error is returned.
  if (error == 0) error = pthread_create(&thread, &attributes, &run, &work);
  pthread_attr_destroy(&attributes);
  if (error != 0) return fail(std::strerror(error));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace platform
