#pragma once

// What the soak run reads of its own process from /proc: resident memory, open descriptors,
// threads, and the resident memory of the engine's processes below it. Resident memory comes in
// its three parts as well: the process's own heap and stacks (anonymous), mapped files, and
// shared memory, most of which is the engine's rendering buffers, shared with the web process,
// that come and go with what the page shows.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

struct ProcessFigures {
  long rss_kib = 0;
  long peak_rss_kib = 0;
  long rss_anon_kib = 0;
  long rss_file_kib = 0;
  long rss_shmem_kib = 0;
  long fds = 0;
  long threads = 0;
  long child_rss_kib = 0;
  long children = 0;
  std::vector<std::string> thread_names;  // sorted, so two readings compare line by line
};

// A "Name:   123 kB" line of /proc/<pid>/status; 0 when the process or the line is not there.
inline long status_kib(const std::string& pid, const char* field) {
  std::ifstream status("/proc/" + pid + "/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return 0;
}

// The entries of a /proc directory, without "." and ".."; the descriptor that reading
// /proc/self/fd opens itself is left out.
inline long count_entries(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return -1;
  const std::string own = std::to_string(dirfd(dir));
  long count = 0;
  for (dirent* entry; (entry = readdir(dir));) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (std::string(path) == "/proc/self/fd" && name == own) continue;
    ++count;
  }
  closedir(dir);
  return count;
}

// Every process below this one: the engine's web and network processes.
inline std::vector<std::string> descendants() {
  std::multimap<long, std::string> children;
  if (DIR* proc = opendir("/proc")) {
    for (dirent* entry; (entry = readdir(proc));) {
      const std::string name = entry->d_name;
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat_file("/proc/" + name + "/stat");
      std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;  // gone meanwhile
      std::istringstream rest(stat.substr(close + 2));
      std::string state;
      long parent = 0;
      rest >> state >> parent;
      children.emplace(parent, name);
    }
    closedir(proc);
  }
  std::vector<std::string> found;
  std::vector<long> queue = {static_cast<long>(getpid())};
  while (!queue.empty()) {
    const long pid = queue.back();
    queue.pop_back();
    auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      queue.push_back(std::strtol(it->second.c_str(), nullptr, 10));
    }
  }
  return found;
}

inline ProcessFigures read_process_figures() {
  ProcessFigures figures;
  figures.rss_kib = status_kib("self", "VmRSS");
  figures.peak_rss_kib = status_kib("self", "VmHWM");
  figures.rss_anon_kib = status_kib("self", "RssAnon");
  figures.rss_file_kib = status_kib("self", "RssFile");
  figures.rss_shmem_kib = status_kib("self", "RssShmem");
  figures.fds = count_entries("/proc/self/fd");
  figures.threads = count_entries("/proc/self/task");
  if (DIR* tasks = opendir("/proc/self/task")) {
    for (dirent* entry; (entry = readdir(tasks));) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::ifstream comm("/proc/self/task/" + name + "/comm");
      std::string thread;
      std::getline(comm, thread);
      figures.thread_names.push_back(thread);
    }
    closedir(tasks);
  }
  std::sort(figures.thread_names.begin(), figures.thread_names.end());
  for (const std::string& pid : descendants()) {
    figures.child_rss_kib += status_kib(pid, "VmRSS");
    ++figures.children;
  }
  return figures;
}

}  // namespace bench
