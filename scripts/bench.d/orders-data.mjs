// Generates the benchmark's orders twice: as SQL for the demo company of our server
// (numbers from ZL-2025-100000 up, so they never meet the demo's) and as json-server
// records with the same fields.
// usage: node orders-data.mjs <company_id> <count> <out.sql> <out.json>
import { writeFileSync } from 'node:fs';

const [companyId, countArg, sqlPath, jsonPath] = process.argv.slice(2);
const count = Number(countArg);
const first = ['Jan', 'Anna', 'Piotr', 'Katarzyna', 'Tomasz', 'Małgorzata', 'Krzysztof', 'Agnieszka', 'Paweł', 'Ewa', 'Michał', 'Joanna', 'Łukasz', 'Zofia', 'Grzegorz'];
const last = ['Nowak', 'Kowalski', 'Wiśniewski', 'Wójcik', 'Kowalczyk', 'Kamiński', 'Lewandowski', 'Zieliński', 'Szymański', 'Woźniak', 'Dąbrowski', 'Kozłowski', 'Jankowski', 'Mazur', 'Kwiatkowski', 'Krawczyk', 'Piotrowski', 'Grabowski', 'Nowakowski', 'Pawłowski'];
const works = ['Blat kuchenny granit', 'Parapety marmurowe', 'Schody lastryko', 'Nagrobek podwójny', 'Kominek trawertyn', 'Umywalka z konglomeratu', 'Posadzka bazaltowa', 'Okładzina elewacji', 'Stopnie zewnętrzne', 'Blat łazienkowy'];
const statuses = ['active', 'active', 'active', 'on_hold', 'awaiting_advance', 'completed', 'completed', 'cancelled'];
const priorities = ['normal', 'normal', 'high', 'low', 'urgent'];
const payments = ['unpaid', 'partially_paid', 'paid', 'paid'];

const FOLD = { ą: 'a', ć: 'c', ę: 'e', ł: 'l', ń: 'n', ó: 'o', ś: 's', ź: 'z', ż: 'z' };
// The same folding the server applies to its search column.
const fold = (s) => [...s.toLowerCase()].map((c) => FOLD[c] ?? (c.charCodeAt(0) < 128 ? c : ' ')).join('');
const q = (v) => (v === null ? 'NULL' : `'${String(v).replace(/'/g, "''")}'`);

const now = Math.floor(Date.now() / 1000);
const day = (offset) => new Date((now + offset * 86400) * 1000).toISOString().slice(0, 10);
const sql = ['BEGIN;'];
const rows = [];
for (let i = 0; i < count; i++) {
  const fn = first[i % first.length];
  const ln = last[(i * 7) % last.length];
  const number = `ZL-2025-${100000 + i}`;
  const title = `${works[(i * 3) % works.length]} ${i % 500}`;
  const status = statuses[i % statuses.length];
  const priority = priorities[(i * 5) % priorities.length];
  const payment = payments[(i * 11) % payments.length];
  const deadline = i % 6 === 0 ? null : day((i % 240) - 60);
  const created = now - (count - i) * 60;
  const total = 50000 + ((i * 7919) % 5000000);
  const search = [number, title, '', fn, ln, `${fold(fn)}.${fold(ln)}@example.pl`].map(fold).join('\x1f') + '\x1f' + fold(`${fn} ${ln}`);
  sql.push(
    `INSERT INTO orders (company_id, order_number, title, status, priority, payment_status, currency, deadline, net_total, final_total, snapshot_customer_first_name, snapshot_customer_last_name, search_text, created_at, updated_at) VALUES (${companyId}, ${q(number)}, ${q(title)}, '${status}', '${priority}', '${payment}', 'PLN', ${q(deadline)}, ${total}, ${Math.round(total * 1.23)}, ${q(fn)}, ${q(ln)}, ${q(search)}, ${created}, ${created});`,
  );
  rows.push({ id: String(i + 1), order_number: number, title, status, priority, payment_status: payment, deadline, final_total: (Math.round(total * 1.23) / 100).toFixed(2), snapshot_customer_first_name: fn, snapshot_customer_last_name: ln, created_at: created });
}
sql.push('COMMIT;');
writeFileSync(sqlPath, sql.join('\n'));
if (jsonPath) writeFileSync(jsonPath, JSON.stringify(rows));
