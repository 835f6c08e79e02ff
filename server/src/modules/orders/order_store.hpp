#pragma once
// Orders in the database: numbers, totals, stage moves and the JSON the client reads.
// Writers run inside the caller's transaction; every read is scoped by company.
#include <cstdint>
#include <optional>
#include <string>

#include "core/http/context.hpp"
#include "core/http/list_runner.hpp"
#include "order_input.hpp"

namespace kelvane::orders {

// "ZL-2026-0042": per company and year, without "/" (the number names the PDF file).
std::string next_order_number(db::Connection& conn, std::int64_t company_id, std::int64_t when);

// Writes items and costs of the input (keeping ids), leaving absent lists untouched.
void save_rows(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
               const OrderInput& in);

// Recomputes totals, paid amounts and payment status from the rows, and starts an
// order awaiting its deposit once the advance covers what is required.
void recompute(db::Connection& conn, std::int64_t order_id);

// Moves the order to a stage of its group, writes history and applies final and
// cancelling stages. No-op when it is already there.
void move_to_stage(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
                   std::optional<std::int64_t> from, std::int64_t to, std::int64_t user_id);

// Copies the customer's data onto the order.
void snapshot_customer(db::Connection& conn, std::int64_t company_id, std::int64_t order_id,
                       std::optional<std::int64_t> customer_id);
void refresh_search_text(db::Connection& conn, std::int64_t order_id);

// The whole order; 404 "order-not-found" for another company's order.
json order_json(db::Connection& conn, std::int64_t company_id, std::int64_t order_id);
// Title of an order of the company, or 404.
std::string order_title(db::Connection& conn, std::int64_t company_id, std::int64_t order_id);

// GET companies/orders, on the list runner; its company-keyed search index.
const http::ListDef& order_list_def();
const db::TextIndex& orders_text_index();

}  // namespace kelvane::orders
