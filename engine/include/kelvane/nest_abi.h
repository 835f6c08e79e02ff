/* The flat boundary of the cut-planning kernel, shared by the WebAssembly
 * module, the native tools and the TypeScript binding
 * (web/modules/cute-plan/nest/nest.ts mirrors this file).
 *
 * Every request and result is one array of little-endian IEEE-754 doubles
 * (a Float64Array); counts, indices and flags are doubles holding integers.
 * Doubles cross bit for bit: no text round trip.
 *
 * PACK REQUEST (version 1)
 *   [0] version = 1
 *   [1] method: 0 guillotine, 1 maxrects-baf, 2 maxrects-bssf, 3 maxrects-blsf, 4 shelf
 *   [2] kerf  [3] trim  [4] rotation switch (0/1)
 *   [5] nStock  [6] nParts
 *   nStock x [W, H, qty]                     stock list order
 *   nParts x [w, h, qty, rot (0/1), shape]   part list order; shape 0 rect, 1 circle, 2 L, 3
 * outline
 *
 * PACK RESULT
 *   [0] version  [1] nSheets  [2] nUnfit
 *   per sheet (numbered 1..nSheets in this order; sheets without parts dropped):
 *     [stockIndex, nPlaced, nFree, nShelves, nCuts]
 *     nPlaced  x [partIndex, inst, x, y, w, h, rotated (0/1)]   in placement order
 *     nFree    x [x, y, w, h]                                  final free list, in list order
 *     nShelves x [x, y, h]
 *     nCuts    x [dir (0 v, 1 h, 2 p), pos, a, b, len]         v: x, y1, y2; h: y, x1, x2; p: 0, 0,
 * 0 nUnfit x [partIndex, inst]                                 in the order in which they failed
 *
 * FINALIZE REQUEST (version 1): the figures of sheets and of the plan
 *   [0] version = 1  [1] minRemnant  [2] edgePrice  [3] nSheets
 *   per sheet: [W, H, kerf, trim, price, manual (0/1), nFree, nShelves, nCuts, nParts]
 *     nFree x [x, y, w, h]; nShelves x [x, y, h]; nCuts x [len]
 *     nParts x [shape, w, h, rotated (0/1), edges, nPoints, nPoints x (x, y)]
 *       edges: bit 1 G (top), 2 D (bottom), 4 L (left), 8 P (right); w, h as placed
 *
 * FINALIZE RESULT
 *   [0] version  [1] nSheets
 *   per sheet: [area, used, remArea, cutLen, cost, edge, waste %, nRem] + nRem x [x, y, w, h]
 *   plan: [area, used, rem, cut, cost, edge, wasteCost, wastePercent, utilPercent, edgeCost,
 * totalCost]
 *
 * CALLS
 *   int32 kv_version(void)                      -> 1
 *   void* kv_alloc(uint32 bytes)                -> 0 when out of memory
 *   void  kv_free(void*)
 *   int32 kv_pack(const double* req, uint32 nDoubles, uint32 out[2])
 *   int32 kv_finalize(const double* req, uint32 nDoubles, uint32 out[2])
 *     On 0 (ok) out[0] is the address of the result (free it with kv_free) and
 *     out[1] its length in doubles. On failure nothing is allocated. Codes:
 *     -1 unknown version, -2 a value not finite, negative or zero where a size
 *     is needed, -3 a quantity over its bound (100000 per entry, 200000 pieces,
 *     100000 stock sheets), -4 out of memory, -5 no stock, -6 no parts,
 *     -7 an array shorter than its counts.
 *   Calls are synchronous and keep no state between them.
 */
#ifndef KELVANE_NEST_ABI_H
#define KELVANE_NEST_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_ABI_VERSION 1

int32_t kv_version(void);
void* kv_alloc(uint32_t bytes);
void kv_free(void* p);
int32_t kv_pack(const double* req, uint32_t n, uint32_t* out);
int32_t kv_finalize(const double* req, uint32_t n, uint32_t* out);

#ifdef __cplusplus
}
#endif

#endif
