#pragma once
// A request the server will not act on: the status to answer and a short reason for the player's log.

#include <stdexcept>
#include <string>

namespace kestrune::server {

class RequestError : public std::runtime_error {
  public:
    RequestError(int status, const std::string& reason) : std::runtime_error(reason), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

}  // namespace kestrune::server
