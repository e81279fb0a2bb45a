#include "tests/harness/screen.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "common/cp850.h"

namespace kav::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string_view trim_right(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

milliseconds left_until(Clock::time_point deadline) {
  return std::max(milliseconds(0),
                  std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

}  // namespace

// The emulator and what it tells us beyond the cells.
struct Screen::Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int master = -1;
  int bells = 0;
  VTermScreenCallbacks callbacks{};

  Terminal(int rows, int columns, int master_fd) : master(master_fd) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    // Answers to the program's queries (cursor position, device attributes) go back to it.
    vterm_output_set_callback(
        vt,
        [](const char* s, size_t len, void* user) {
          const int fd = static_cast<Terminal*>(user)->master;
          while (len > 0) {
            const ssize_t n = write(fd, s, len);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            s += n;
            len -= static_cast<size_t>(n);
          }
        },
        this);
    screen = vterm_obtain_screen(vt);
    callbacks.bell = [](void* user) {
      ++static_cast<Terminal*>(user)->bells;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Terminal() { vterm_free(vt); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

Screen::Screen(const Launch& launch, int rows, int columns) : rows_(rows), columns_(columns) {
  const PreparedExec exec(launch);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  child_ = forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    throw TestStopped("forkpty failed");
  }
  if (child_ == 0) exec.run_in_child();
  terminal_ = std::make_unique<Terminal>(rows, columns, master_);
}

Screen::~Screen() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void Screen::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "cannot type to the program: " << std::strerror(errno) << "\n"
                    << screen_text();
      throw TestStopped("type failed");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool Screen::read_output(milliseconds wait) {
  if (output_closed_) return false;
  pollfd fd{master_, POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) {
    vterm_input_write(terminal_->vt, buffer, static_cast<size_t>(n));
    return true;
  }
  // Linux reports the end of a pseudo-terminal, once every writer has gone, as EIO.
  if (n == 0 || errno != EINTR) output_closed_ = true;
  return false;
}

void Screen::update() {
  while (read_output(milliseconds(0))) {
  }
}

void Screen::wait_for_text(std::string_view text, milliseconds timeout,
                           std::source_location where) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    update();
    for (int r = 1; r <= rows_; ++r) {
      if (full_row(r).find(text) != std::string::npos) return;
    }
    if (Clock::now() >= deadline || output_closed_) {
      fail("the text \"" + std::string(text) + "\" did not appear", where);
    }
    read_output(std::min(left_until(deadline), milliseconds(50)));
  }
}

void Screen::wait_for_row(int row_number, std::string_view text, milliseconds timeout,
                          std::source_location where) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    update();
    if (row(row_number) == trim_right(text)) return;
    if (Clock::now() >= deadline || output_closed_) {
      fail("row " + std::to_string(row_number) + " did not become \"" + std::string(text) + "\"",
           where);
    }
    read_output(std::min(left_until(deadline), milliseconds(50)));
  }
}

void Screen::wait_settled(milliseconds quiet, milliseconds timeout, std::source_location where) {
  const auto deadline = Clock::now() + timeout;
  auto quiet_until = Clock::now() + quiet;
  while (Clock::now() < quiet_until) {
    if (Clock::now() >= deadline) fail("the program did not stop writing", where);
    if (read_output(std::min(left_until(quiet_until), left_until(deadline)))) {
      update();
      quiet_until = Clock::now() + quiet;
    } else if (output_closed_) {
      return;
    }
  }
}

int Screen::wait_exit(milliseconds timeout, std::source_location where) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    update();
    int wait_status = 0;
    const pid_t done = child_ > 0 ? waitpid(child_, &wait_status, WNOHANG) : child_;
    if (done == child_) {
      // Ended; what it wrote last may still be waiting in the terminal.
      child_ = -1;
      update();
      return exit_status(wait_status);
    }
    if (Clock::now() >= deadline) fail("the program did not end", where);
    read_output(std::min(left_until(deadline), milliseconds(20)));
  }
}

std::string Screen::full_row(int row_number) const {
  std::string text;
  if (row_number < 1 || row_number > rows_) return text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(terminal_->screen, VTermPos{row_number - 1, column}, &cell);
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      append_utf8(text, cell.chars[i]);
    }
    // A wide character covers the next cell too.
    if (cell.width > 1) column += cell.width - 1;
  }
  return text;
}

std::string Screen::row(int row_number) const {
  return std::string(trim_right(full_row(row_number)));
}

std::pair<int, int> Screen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_->vt), &position);
  return {position.row + 1, position.col + 1};
}

int Screen::bells() const {
  return terminal_->bells;
}

std::string Screen::screen_text() const {
  std::ostringstream text;
  const auto [row_number, column] = cursor();
  text << "screen (cursor at row " << row_number << ", column " << column << "):\n";
  for (int r = 1; r <= rows_; ++r) {
    text << (r < 10 ? " " : "") << r << "|" << full_row(r) << "|\n";
  }
  return text.str();
}

void Screen::fail(const std::string& what, const std::source_location& where) const {
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << what << "\n"
                                                                    << screen_text();
  throw TestStopped(what);
}

}  // namespace kav::test
