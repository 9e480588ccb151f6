/*
 * Runs a command as a child process for tests and checks how it ended. Program's constructor
 * starts it with posix_spawnp, with pipes on its stdin, stdout and stderr (or stderr joined to
 * stdout), every signal unblocked and at its default, and the test's environment with changes
 * applied. pump moves bytes between those pipes and the Ran buffers, and waitForOutput and finish
 * drive it. finish then reaps the child, kills it at the deadline, and raises a gtest failure when
 * the Expect rejects the outcome. run is construction followed by finish.
 */
#include "tests/support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <sstream>
#include <system_error>

namespace kirune::test {

Expect Expect::oneOf(std::initializer_list<int> exitCodes) {
  Expect e;
  e.codes_ = exitCodes;
  return e;
}

Expect Expect::signal(int number) {
  Expect e;
  e.signal_ = number;
  return e;
}

bool Expect::accepts(int exitCode, int signal) const {
  // A signal expectation matches only that exact signal. An exit-code expectation fails on any
  // signal, since 0 then differs from it: Expect::signal(9) against a clean exit gives 0 == 9,
  // false.
  if (signal_ != 0 || signal != 0) return signal == signal_;
  return std::find(codes_.begin(), codes_.end(), exitCode) != codes_.end();
}

std::string Expect::describe() const {
  if (signal_ != 0) return "killed by signal " + std::to_string(signal_);
  std::string text = "exit code";
  // Codes {0, 1} read "exit code 0 or 1"; with no codes the text is just "exit code" and accepts
  // matches nothing.
  for (std::size_t i = 0; i < codes_.size(); ++i) text += (i == 0 ? " " : " or ") + std::to_string(codes_[i]);
  return text;
}

namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The test's environment with `changes` applied, in the form execve takes.
std::vector<std::string> environment(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Keyed by the name before '='; an entry with no '=' is keyed by all of itself, since find
    // gives npos and substr then takes the whole string.
    vars[entry.substr(0, entry.find('='))] = entry;
  }
  for (const std::string& change : changes) {
    const auto eq = change.find('=');
    // "NAME" alone removes the variable, "NAME=value" adds or replaces it; the map leaves the
    // result sorted by name.
    if (eq == std::string::npos) {
      vars.erase(change);
    } else {
      vars[change.substr(0, eq)] = change;
    }
  }
  std::vector<std::string> all;
  for (auto& [name, entry] : vars) all.push_back(std::move(entry));
  return all;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  // The pointers point into the strings' own buffers, so `strings` must stay alive and unresized
  // while they are used; the trailing nullptr ends the list as execve requires.
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

std::string tail(const std::string& text, std::size_t n) {
  return text.size() <= n ? text : "…" + text.substr(text.size() - n);
}

}  // namespace

Program::Program(std::vector<std::string> argv, RunOptions options)
    : argv_(std::move(argv)), options_(std::move(options)) {
  // Counted from construction, so time spent in waitForOutput uses up the same timeout as finish.
  deadline_ = std::chrono::steady_clock::now() + options_.timeout;
  int out[2];
  int err[2];
  int in[2];
  // O_CLOEXEC keeps the test's ends out of the child; the dup2 actions give it fresh descriptors
  // 0–2 without the flag.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe: ") + std::generic_category().message(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, options_.mergeErr ? out[1] : err[1], 2);
  if (!options_.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options_.workDir.c_str());
  // Signals the test ignores or blocks stay the child's own business.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> env = environment(options_.env);
  std::vector<char*> envp = pointers(env);
  std::vector<char*> args = pointers(argv_);
  const int spawned = posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's copies are the only writers left, so read sees end-of-file once it and anything
  // inheriting them close.
  close(out[1]);
  close(err[1]);
  close(in[0]);
  outFd_ = out[0];
  errFd_ = err[0];
  inFd_ = in[1];
  if (options_.mergeErr) {
    close(errFd_);
    errFd_ = -1;
  }
  setNonBlocking(outFd_);
  if (errFd_ >= 0) setNonBlocking(errFd_);
  setNonBlocking(inFd_);
  // The descriptors are kept even when spawning failed; pid_ of -1 makes finish report "no start".
  if (spawned != 0) {
    pid_ = -1;
    startError_ = std::generic_category().message(spawned);
  }
  // With no input the child sees end-of-file on stdin at once.
  if (options_.input.empty()) {
    close(inFd_);
    inFd_ = -1;
  }
}

Program::~Program() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  for (int fd : {outFd_, errFd_, inFd_}) {
    if (fd >= 0) close(fd);
  }
}

bool Program::reap(bool block) {
  // True when there is nothing left to wait for; waitpid is retried when a signal interrupts it.
  if (reaped_ || pid_ <= 0) return true;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) {
    reaped_ = true;
    status_ = status;
  }
  return reaped_;
}

bool Program::running() { return pid_ > 0 && !reap(false); }

// Once reaped, the pid may belong to another process, so nothing is sent then.
void Program::kill(int signal) const {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

// Moves what is ready between the pipes and the buffers, waiting at most `timeoutMs` for something.
bool Program::pump(int timeoutMs) {
  pollfd fds[3];
  nfds_t n = 0;
  if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
  if (inFd_ >= 0) fds[n++] = {inFd_, POLLOUT, 0};
  // False when no pipe is open, nothing became ready in time, or poll failed.
  if (n == 0 || poll(fds, n, timeoutMs) <= 0) return false;
  bool moved = false;
  char buffer[65536];
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    // A reference to the member itself, so closing a pipe here also marks it -1 for later calls.
    int& fd = fds[i].fd == outFd_ ? outFd_ : fds[i].fd == errFd_ ? errFd_ : inFd_;
    if (fd == inFd_) {
      const std::string& input = options_.input;
      const ssize_t w = write(fd, input.data() + inWritten_, input.size() - inWritten_);
      if (w > 0) {
        inWritten_ += static_cast<std::size_t>(w);
        moved = true;
      }
      // stdin is closed once all input is written or on a real error such as the child having
      // closed its end.
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || inWritten_ == input.size()) {
        close(fd);
        fd = -1;
      }
      continue;
    }
    std::string& sink = fd == outFd_ ? ran_.out : ran_.err;
    const ssize_t r = read(fd, buffer, sizeof buffer);
    if (r > 0) {
      sink.append(buffer, static_cast<std::size_t>(r));
      moved = true;
    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      close(fd);
      fd = -1;
    }
  }
  return moved;
}

bool Program::waitForOutput(const std::string& text, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (ran_.out.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
    // Only stdout is searched; stderr text never satisfies the wait.
    if (outFd_ < 0) break;  // ended, or its output closed: nothing more will come
    pump(20);
  }
  return ran_.out.find(text) != std::string::npos;
}

Ran Program::finish(const Expect& expect, Where where) {
  // Until the program has ended: what it wrote then, without waiting for the end of its pipes, which a
  // daemon it started may hold open.
  while (pid_ > 0 && !reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline_) {
      ran_.timedOut = true;
      ::kill(pid_, SIGKILL);
      reap(true);
      break;
    }
    // With no pipes left, pump would return at once, so sleeping keeps the loop from spinning.
    const bool pipes = outFd_ >= 0 || errFd_ >= 0 || inFd_ >= 0;
    if (pipes) {
      pump(20);
    } else {
      usleep(20000);
    }
  }
  if (inFd_ >= 0) close(inFd_);
  inFd_ = -1;
  // pump(0) does not wait: this drains what is already buffered and stops at the first pass that
  // moves nothing.
  while (pump(0)) {
  }
  for (int* fd : {&outFd_, &errFd_, &inFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (reaped_) {
    // A timed-out run reports -1 and 0; otherwise exit status 3 gives 3 and 0, death by signal 15
    // gives -1 and 15.
    ran_.exitCode = WIFEXITED(status_) && !ran_.timedOut ? WEXITSTATUS(status_) : -1;
    ran_.signal = WIFSIGNALED(status_) && !ran_.timedOut ? WTERMSIG(status_) : 0;
  }
  // A child that never started fails whatever `expect` allows; exitCode and signal then keep Ran's
  // own values.
  ran_.ok = pid_ > 0 && !ran_.timedOut && expect.accepts(ran_.exitCode, ran_.signal);
  if (!ran_.ok) {
    std::ostringstream command;
    // Each argument is cut to 200 characters and the stderr and output tails to their last 2000,
    // keeping the failure message readable.
    for (const std::string& a : argv_) command << (a.size() > 200 ? a.substr(0, 200) + "…" : a) << ' ';
    std::ostringstream why;
    why << "ran: " << command.str() << "\nexpected " << expect.describe() << ", got ";
    if (pid_ <= 0) {
      why << "no start (" << startError_ << ")";
    } else if (ran_.timedOut) {
      why << "no end within " << options_.timeout.count() << " ms (killed)";
    } else if (ran_.signal) {
      why << "signal " << ran_.signal;
    } else {
      why << "exit code " << ran_.exitCode;
    }
    if (!ran_.err.empty()) why << "\nstderr: " << tail(ran_.err, 2000);
    if (options_.mergeErr && !ran_.out.empty()) why << "\noutput: " << tail(ran_.out, 2000);
    ADD_FAILURE_AT(where.file, where.line) << why.str();
  }
  return ran_;
}

Ran run(std::vector<std::string> argv, const Expect& expect, RunOptions options, Where where) {
  Program program(std::move(argv), std::move(options));
  return program.finish(expect, where);
}

}  // namespace kirune::test
