// kelvane-nest-flat: runs the flat calls of kelvane/nest_abi.h natively on
// framed requests from standard input, for the wasm-versus-native check.
// Frame in: u32 call (1 pack, 2 finalize), u32 n, n doubles. Frame out: i32
// status, u32 n, n doubles (n = 0 on failure). Native byte order.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kelvane/flat.hpp"

int main() {
  namespace kn = kelvane::nest;
  for (;;) {
    uint32_t head[2];
    if (std::fread(head, sizeof head, 1, stdin) != 1) return 0;
    std::vector<double> req(head[1]);
    if (head[1] && std::fread(req.data(), sizeof(double), req.size(), stdin) != req.size())
      return 2;
    std::vector<double> out;
    kn::Status st = head[0] == 1 ? kn::run_pack(req.data(), req.size(), out)
                                 : kn::run_finalize(req.data(), req.size(), out);
    if (st != kn::Status::ok) out.clear();
    int32_t code = static_cast<int32_t>(st);
    uint32_t n = static_cast<uint32_t>(out.size());
    std::fwrite(&code, sizeof code, 1, stdout);
    std::fwrite(&n, sizeof n, 1, stdout);
    if (n) std::fwrite(out.data(), sizeof(double), n, stdout);
    std::fflush(stdout);
  }
}
