// The web view's HTTP listener, a module of its own (kavrate-web.so) that kavrate loads only to
// serve: the HTTP library and the TLS and compression libraries behind it are loaded by no other
// run. Its interface is plain C, so that nothing of the C++ runtime passes between the program
// and the module.
#pragma once

#include <cstddef>

extern "C" {

struct KavWebQueryValue {
  const char* name;
  const char* value;
};

struct KavWebReply {
  int status;
  const char* content_type;
  const char* body;
  std::size_t body_size;
};

using KavWebReplyCall = void (*)(void* reply_context, const KavWebReply* reply);

struct KavWebListen {
  const char* bind;
  // 0: any free port.
  int port;
  // A request with a larger body is refused.
  std::size_t largest_body;
  void* context;
  // Told the port bound, once listening.
  void (*listening)(void* context, int port);
  // Answers a GET of the path with its query: calls `reply` once before it returns.
  void (*answer)(void* context, const char* path, const KavWebQueryValue* query,
                 std::size_t query_size, KavWebReplyCall reply, void* reply_context);
};

// Serves one request at a time until SIGINT or SIGTERM, then returns 0; 1 when the address
// cannot be had, with the errno of the bind in `bind_error`.
int kav_web_listen(const KavWebListen* listen, int* bind_error);
using KavWebListenCall = int (*)(const KavWebListen* listen, int* bind_error);
}
