// Exports of the WebAssembly module (calls described in kelvane/nest_abi.h) and
// the allocation functions it needs without any WASI import.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kelvane/flat.hpp"
#include "kelvane/nest_abi.h"

#define KV_EXPORT(name) __attribute__((export_name(name)))

// The library's operator new would pull in its error printing (stdio, hence
// WASI imports); running out of memory traps instead.
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) __builtin_trap();
  return p;
}
void* operator new[](std::size_t n) {
  return ::operator new(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {
int32_t hand_over(kelvane::nest::Status st, const std::vector<double>& v, uint32_t* out) {
  if (st != kelvane::nest::Status::ok) return static_cast<int32_t>(st);
  void* p = std::malloc(v.size() * sizeof(double) + 8);
  if (!p) return static_cast<int32_t>(kelvane::nest::Status::no_memory);
  std::memcpy(p, v.data(), v.size() * sizeof(double));
  out[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  out[1] = static_cast<uint32_t>(v.size());
  return 0;
}
}  // namespace

extern "C" {

KV_EXPORT("kv_version") int32_t kv_version(void) {
  return KV_ABI_VERSION;
}
KV_EXPORT("kv_alloc") void* kv_alloc(uint32_t bytes) {
  return std::malloc(bytes ? bytes : 1);
}
KV_EXPORT("kv_free") void kv_free(void* p) {
  std::free(p);
}

KV_EXPORT("kv_pack") int32_t kv_pack(const double* req, uint32_t n, uint32_t* out) {
  std::vector<double> v;
  return hand_over(kelvane::nest::run_pack(req, n, v), v, out);
}

KV_EXPORT("kv_finalize") int32_t kv_finalize(const double* req, uint32_t n, uint32_t* out) {
  std::vector<double> v;
  return hand_over(kelvane::nest::run_finalize(req, n, v), v, out);
}
}
