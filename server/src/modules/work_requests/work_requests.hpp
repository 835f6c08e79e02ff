#pragma once
// Work requests that one company publishes for other companies to bid on, and the
// offers they send. Requests belong to the publishing company; offers belong to the
// bidding company and point at the request.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/http/context.hpp"
#include "core/http/list_runner.hpp"

namespace kelvane::work_requests {

using http::Context;

void install_request_routes(App& app);
void install_browse_routes(App& app);
void install_offer_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

const db::Table& requests_table();
const db::Table& offers_table();
const db::TextIndex& requests_text_index();
const db::TextIndex& offers_text_index();

// Statuses of an offer that hold the request's one acceptance.
inline constexpr const char* kTakenStatuses = "('accepted', 'quote_created', 'order_created')";

// Today as YYYY-MM-DD (UTC); a request stays active through its expiry day.
std::string today();
// SQL condition (over alias `r`) of a request others may bid on.
inline constexpr const char* kActiveSql = "(r.status = 'open' AND r.expiry_date >= ?)";

// The answered request rows of `ids` (in that order). `with_counts` adds the offer
// counts the publisher sees.
json requests_json(Context& ctx, const std::vector<std::int64_t>& ids, bool with_counts);
// One request as answered, or nullopt when there is no such request.
std::optional<json> request_json(Context& ctx, std::int64_t id, bool with_counts);

// The answered offer rows of `ids`. `for_bidder` keeps the private note and adds the
// request's title, deadline and company; otherwise the bidding company is added instead.
json offers_json(Context& ctx, const std::vector<std::int64_t>& ids, bool for_bidder);

// The work requests category of the global search: the company's own requests and the
// active ones of others.
json search_category(Context& ctx, const std::string& like, int limit, std::int64_t& total);

// The company's work-request figures of the dashboard's "quotes and requests" section:
// total_work_requests, open_work_requests, pending_offers_sent, pending_offers_received.
json dashboard_figures(Context& ctx);

}  // namespace kelvane::work_requests
