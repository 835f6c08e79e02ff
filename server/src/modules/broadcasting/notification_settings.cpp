/*
 * A fixed catalog of notification events in groups, each with e-mail and push defaults, plus the
 * pure rules that merge a user's stored choices with it. groups_json renders the catalog with
 * stored choices laid over the defaults. parse_settings_update checks a request against the
 * catalog and turns it into per-event changes. apply_change computes the next choice from the
 * current one. Events marked always_on come out as both channels on in the rendered settings and
 * in every applied change, whatever rows are stored.
 */
#include "modules/broadcasting/notification_settings.hpp"

namespace kelvane::broadcasting {

const std::vector<NotificationGroup>& notification_catalog() {
  // A function-local static, built once on the first call with thread-safe initialisation. The
  // reference stays valid for the life of the program, which the pointers returned by
  // find_notification_event rely on. Each event entry reads key, label, description,
  // email_default, push_default, always_on, so only the three security events are always_on.
  static const std::vector<NotificationGroup> catalog{
      {"inventory",
       "Magazyn i zaopatrzenie",
       {
           {"stock_low", "Niski stan magazynowy", "Pozycja spadła poniżej minimalnego stanu.", true,
            true, false},
           {"restock_order_status", "Zamówienie u dostawcy",
            "Dostawca potwierdził, wysłał lub odrzucił zamówienie.", true, false, false},
           {"delivery_received", "Przyjęcie dostawy", "Dostawa została przyjęta na magazyn.", false,
            false, false},
       }},
      {"orders",
       "Zlecenia",
       {
           {"order_assigned", "Przypisanie do zlecenia",
            "Ktoś przypisał Cię do zlecenia lub etapu.", true, true, false},
           {"order_status_changed", "Zmiana statusu zlecenia",
            "Zlecenie, które prowadzisz, zmieniło status.", false, true, false},
           {"production_issue", "Problem w produkcji", "Zgłoszono problem na etapie produkcji.",
            true, true, false},
           {"order_comment", "Nowy komentarz", "Ktoś skomentował zlecenie, które prowadzisz.",
            false, true, false},
       }},
      {"sales",
       "Sprzedaż i oferty",
       {
           {"quote_viewed", "Oferta otwarta przez klienta", "Klient otworzył wysłaną ofertę.",
            false, true, false},
           {"quote_accepted", "Oferta zaakceptowana", "Klient zaakceptował ofertę.", true, true,
            false},
           {"work_request_offer", "Nowa oferta do zapytania",
            "Firma złożyła ofertę do Twojego zapytania.", true, false, false},
       }},
      {"security",
       "Bezpieczeństwo",
       {
           {"new_sign_in", "Logowanie z nowego urządzenia",
            "Ktoś zalogował się na Twoje konto z nowego urządzenia.", true, true, true},
           {"password_changed", "Zmiana hasła", "Hasło do Twojego konta zostało zmienione.", true,
            true, true},
           {"emergency_code_used", "Użycie kodu awaryjnego",
            "Do odzyskania dostępu użyto kodu awaryjnego.", true, true, true},
       }},
      {"summaries",
       "Podsumowania",
       {
           {"weekly_digest", "Podsumowanie tygodnia",
            "Co poniedziałek zestawienie zleceń, ofert i zadań.", true, false, false},
           {"daily_summary", "Podsumowanie dnia", "Codziennie rano plan dnia i zaległości.", false,
            false, false},
       }},
      {"team",
       "Zespół",
       {
           {"member_joined", "Nowy członek zespołu", "Zaproszona osoba dołączyła do firmy.", true,
            false, false},
           {"employee_document_expiring", "Wygasające dokumenty",
            "Badania, szkolenia lub uprawnienia pracownika wkrótce wygasają.", true, true, false},
       }},
  };
  return catalog;
}

// A linear scan over every group; if keys repeated, the first match would win. It returns null for
// an unknown key, which parse_settings_update turns into a field error.
const NotificationEvent* find_notification_event(const std::string& key) {
  for (const auto& group : notification_catalog())
    for (const auto& event : group.events)
      if (event.key == key) return &event;
  return nullptr;
}

json groups_json(const StoredChoices& stored) {
  json groups = json::array();
  for (const auto& group : notification_catalog()) {
    json events = json::array();
    for (const auto& event : group.events) {
      // Precedence is catalog default, then stored row, then the always_on override. Example:
      // stock_low defaults to {true,true}, and a stored {false,true} renders as email false, push
      // true. For new_sign_in, a stored {false,false} still renders as {true,true}.
      ChannelChoice choice{event.email_default, event.push_default};
      if (auto it = stored.find(event.key); it != stored.end()) choice = it->second;
      if (event.always_on) choice = {true, true};
      events.push_back({{"key", event.key},
                        {"label", event.label},
                        {"description", event.description},
                        {"email_enabled", choice.email},
                        {"push_enabled", choice.push},
                        {"always_on", event.always_on}});
    }
    groups.push_back({{"key", group.key}, {"label", group.label}, {"events", std::move(events)}});
  }
  return {{"groups", std::move(groups)}};
}

// For a non-object body, find returns end(), so the body is reported as settings required.
std::map<std::string, ChoiceChange> parse_settings_update(const json& body) {
  http::FieldErrors errors;
  std::map<std::string, ChoiceChange> changes;
  auto settings = body.find("settings");
  if (settings == body.end() || settings->is_null()) {
    errors.add("settings", "required");
  } else if (!settings->is_object()) {
    errors.add("settings", "must-be-object");
  } else {
    // Errors are gathered across all keys. An event with one bad channel still gets an entry in
    // changes, but throw_if_any then discards the whole map, so nothing is applied.
    for (const auto& [key, value] : settings->items()) {
      const std::string field = "settings." + key;
      if (!find_notification_event(key)) {
        errors.add(field, "unknown-notification-event");
        continue;
      }
      if (!value.is_object()) {
        errors.add(field, "must-be-object");
        continue;
      }
      ChoiceChange change;
      for (const char* channel : {"email", "push"}) {
        auto it = value.find(channel);
        // An absent or null channel leaves its optional empty, so the stored value or default is
        // kept.
        if (it == value.end() || it->is_null()) continue;
        if (!it->is_boolean()) {
          errors.add(field + "." + channel, "must-be-boolean");
          continue;
        }
        (std::string_view(channel) == "email" ? change.email : change.push) = it->get<bool>();
      }
      // An event object naming neither channel yields an empty change. It alters no value, but
      // routes.cpp still upserts its row.
      changes[key] = change;
    }
  }
  errors.throw_if_any();
  return changes;
}

// Each channel takes the requested value if one was sent, otherwise the current one. Example:
// current {true,false} with change {push:true} gives {true,true}. always_on ignores the change
// entirely.
ChannelChoice apply_change(const NotificationEvent& event, ChannelChoice current,
                           const ChoiceChange& change) {
  if (event.always_on) return {true, true};
  return {change.email.value_or(current.email), change.push.value_or(current.push)};
}

}  // namespace kelvane::broadcasting
