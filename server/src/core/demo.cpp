/*
 * Fills an empty database with demo data and creates invitations. seed_demo() writes two
 * companies, three users sharing one password, roles and memberships in a single transaction. It
 * then lets each registered module add demo rows through the same connection before committing.
 * create_invitation() stores only a hash of a random code, records the invitation and queues the
 * mail that carries the plain code.
 */
#include "core/demo.hpp"

#include "core/auth/auth.hpp"
#include "core/mail/outbox.hpp"

namespace kelvane {

namespace {

std::int64_t add_company(db::Connection& db, const std::string& slug, const std::string& name,
                         const std::string& code, const std::string& city, std::int64_t now) {
  // Address and VAT fields are fixed demo values; only slug, name, login code, city and timestamps
  // vary.
  db.exec(
      "INSERT INTO companies (slug, name, login_code, street, number, postal_code, city, state, "
      "country,"
      " vat_country_code, vat_id, created_at, updated_at)"
      " VALUES (?, ?, ?, 'Kamienna', '12', '00-950', ?, 'mazowieckie', 'PL', 'PL', '5260250274', "
      "?, ?)",
      slug, name, code, city, now, now);
  return db.last_insert_id();
}

std::int64_t add_user(db::Connection& db, const std::string& email, const std::string& login,
                      const std::string& first, const std::string& last, const std::string& hash,
                      std::int64_t now) {
  db.exec(
      "INSERT INTO users (email, login, password_hash, first_name, last_name, language, "
      "created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, 'pl-PL', ?, ?)",
      email, login, hash, first, last, now, now);
  return db.last_insert_id();
}

std::int64_t add_role(db::Connection& db, std::int64_t company, const std::string& name,
                      const std::string& description, bool is_default, const auth::Permissions& p,
                      std::int64_t now) {
  db.exec(
      "INSERT INTO roles (company_id, name, description, is_default, permissions, created_at, "
      "updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)",
      company, name, description, is_default, auth::permissions_json(p).dump(), now, now);
  return db.last_insert_id();
}

void add_member(db::Connection& db, std::int64_t company, std::int64_t user,
                std::optional<std::int64_t> role, bool owner, std::int64_t now) {
  db.exec(
      "INSERT INTO memberships (company_id, user_id, role_id, is_owner, joined_at) VALUES (?, ?, "
      "?, ?, ?)",
      company, user, role, owner, now);
}

}  // namespace

bool seed_demo(App& app, const std::string& password) {
  auto& db = app.db.conn();
  {
    auto st = db.query("SELECT COUNT(*) FROM companies");
    // Any existing company means the database is in use, so seeding is skipped and false is
    // returned; repeated calls write nothing.
    if (st.step() && st.i64(0) > 0) return false;
  }
  // Hashed once, before the transaction opens, so the write lock is not held while it runs; all
  // three users get the same hash.
  std::string hash = auth::hash_password(password);
  auto now = db::now();
  db::Transaction tx(db);
  DemoSeed seed;
  seed.company_id = add_company(db, "demo-workshop", "Demo Workshop", "demo01", "Warszawa", now);
  seed.second_company_id =
      add_company(db, "second-workshop", "Second Workshop", "demo02", "Kraków", now);
  seed.owner_id = add_user(db, "owner@demo.kelvane.test", "owner", "Olga", "Owner", hash, now);
  seed.manager_id =
      add_user(db, "manager@demo.kelvane.test", "manager", "Marek", "Manager", hash, now);
  seed.worker_id =
      add_user(db, "worker@demo.kelvane.test", "worker", "Wiktor", "Worker", hash, now);

  // The manager gets every permission except activity_log, with roles reduced to view only.
  auth::Permissions manager = auth::all_permissions();
  manager.erase("roles");
  manager["roles"] = {"view"};
  manager.erase("activity_log");
  auth::Permissions worker = {{"dashboard", {"view"}},
                              {"orders", {"view"}},
                              {"boards", {"view", "create", "edit"}},
                              {"inventory", {"view"}},
                              {"messaging", {"view", "create"}},
                              {"labels", {"view"}}};
  auto manager_role =
      add_role(db, seed.company_id, "Manager", "Runs the workshop day to day", false, manager, now);
  auto worker_role = add_role(db, seed.company_id, "Worker", "Shop floor", true, worker, now);
  // The second company gets only a default worker role, and the owner is its sole member.
  add_role(db, seed.second_company_id, "Worker", "Shop floor", true, worker, now);

  add_member(db, seed.company_id, seed.owner_id, std::nullopt, true, now);
  add_member(db, seed.company_id, seed.manager_id, manager_role, false, now);
  add_member(db, seed.company_id, seed.worker_id, worker_role, false, now);
  add_member(db, seed.second_company_id, seed.owner_id, std::nullopt, true, now);
  // Points each user's last_company_id at the first company.
  db.exec("UPDATE users SET last_company_id = ? WHERE id IN (?, ?, ?)", seed.company_id,
          seed.owner_id, seed.manager_id, seed.worker_id);

  // Module hooks run inside the same transaction, so a throw from any of them rolls back the whole
  // seed, companies and users included.
  for (const Module* m : registered_modules())
    if (m->seed_demo) m->seed_demo(app, db, seed);
  tx.commit();
  return true;
}

std::string create_invitation(db::Connection& db, std::int64_t company_id, const std::string& email,
                              std::optional<std::int64_t> role_id, const std::string& first_name,
                              const std::string& last_name, std::int64_t valid_seconds) {
  auto now = db::now();
  std::string company_name;
  {
    auto st = db.query("SELECT name FROM companies WHERE id = ?", company_id);
    // Throws before anything is written if the company does not exist.
    if (!st.step()) throw std::runtime_error("no such company");
    company_name = st.text(0);
  }
  // An existing account without a password is activated rather than created.
  std::optional<std::int64_t> user_id;
  {
    // Only an account with no password yet is linked; an email with a full account leaves user_id
    // NULL.
    auto st = db.query("SELECT id FROM users WHERE email = ? AND password_hash IS NULL", email);
    if (st.step()) user_id = st.i64(0);
  }
  // Only the SHA-256 hex of the code is stored; the plain code leaves only through the mail and
  // the return value. Expiry is now plus valid_seconds, so 604800 gives seven days.
  std::string code = auth::random_token().substr(0, 40);
  db.exec(
      "INSERT INTO invitations (company_id, email, token_hash, role_id, user_id, first_name, "
      "last_name,"
      " created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      company_id, email, auth::sha256_hex(code), role_id, user_id, first_name, last_name, now,
      now + valid_seconds);
  // The code goes both into the mail body's sign-up path and into the mail's data, alongside the
  // company id.
  mail::enqueue(db, {email,
                     "Zaproszenie do " + company_name,
                     "Dołącz do strefy firmowej " + company_name + ": /sign-up/invitation/" + code,
                     "invitation",
                     {{"code", code}, {"company_id", company_id}}});
  return code;
}

}  // namespace kelvane
