// The TLS test certificates (tests/support/mkcerts.sh), made afresh in a temporary
// directory for each test process: file("localhost.pem"), file("ca.pem") and so on.
#pragma once

#include "ptydriver.h"

#include <string>

namespace tlscerts {

class Certs {
  public:
    Certs() {
        e2e::RunResult r = e2e::run({"/bin/sh", e2e::source_path("tests/support/mkcerts.sh"), dir_.path()});
        ok_ = r.status == 0;
        why_ = r.output;
    }
    bool ok() const { return ok_; }
    const std::string &why() const { return why_; }
    std::string file(const std::string &name) const { return dir_.file(name); }
    const std::string &dir() const { return dir_.path(); }

  private:
    e2e::TempDir dir_;
    bool ok_ = false;
    std::string why_;
};

}  // namespace tlscerts
