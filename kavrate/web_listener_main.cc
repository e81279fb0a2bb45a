// The entry of the web view's listener module (kavrate/web_listener.h), over cpp-httplib.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavrate/web_listener.h"

namespace {

void reply_into(void* reply_context, const KavWebReply* reply) {
  auto& response = *static_cast<httplib::Response*>(reply_context);
  response.status = reply->status;
  response.set_content(reply->body, reply->body_size, reply->content_type);
}

}  // namespace

extern "C" int kav_web_listen(const KavWebListen* listen, int* bind_error) {
  // The signals that stop the view are taken by one thread of its own, so that the stop is
  // an ordinary call, never made inside a signal handler; every other thread has them blocked.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  httplib::Server server;
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(listen->largest_body);
  // One request at a time reaches the files: the store is one connection per file.
  std::mutex files;
  const auto get = [&](const httplib::Request& request, httplib::Response& response) {
    std::vector<KavWebQueryValue> query;
    for (const auto& [name, value] : request.params) query.push_back({name.c_str(), value.c_str()});
    const std::lock_guard<std::mutex> lock(files);
    listen->answer(listen->context, request.path.c_str(), query.data(), query.size(), reply_into,
                   &response);
  };
  server.Get(".*", get);
  const auto not_allowed = [](const httplib::Request&, httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_content("only GET and HEAD\n", "text/plain");
  };
  server.Post(".*", not_allowed);
  server.Put(".*", not_allowed);
  server.Patch(".*", not_allowed);
  server.Delete(".*", not_allowed);
  server.Options(".*", not_allowed);

  int port = listen->port;
  if (port == 0) {
    port = server.bind_to_any_port(listen->bind);
    if (port < 0) port = 0;
  } else if (!server.bind_to_port(listen->bind, port)) {
    port = 0;
  }
  if (port == 0) {
    *bind_error = errno;
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    return 1;
  }

  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stops, &signal);
    server.stop();
  });
  listen->listening(listen->context, port);
  server.listen_after_bind();
  // Stopped by its own signal, or ended otherwise: the stopper is woken to end too.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}
