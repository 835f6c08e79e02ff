// Generates the benchmark's customers (10,000 unless told) twice: as SQL for the demo
// company of our server and as a json-server database with the same records. `first`
// numbers them on, so a second batch extends the first.
// usage: node customers-data.mjs <company_id> <out.sql> <db.json> [count] [first]
import { writeFileSync } from 'node:fs';

const [companyId, sqlPath, jsonPath, countArg = '10000', firstArg = '0'] = process.argv.slice(2);
const first = ['Jan', 'Anna', 'Piotr', 'Katarzyna', 'Tomasz', 'Małgorzata', 'Krzysztof', 'Agnieszka', 'Paweł', 'Ewa', 'Michał', 'Joanna', 'Łukasz', 'Zofia', 'Grzegorz'];
const last = ['Nowak', 'Kowalski', 'Wiśniewski', 'Wójcik', 'Kowalczyk', 'Kamiński', 'Lewandowski', 'Zieliński', 'Szymański', 'Woźniak', 'Dąbrowski', 'Kozłowski', 'Jankowski', 'Mazur', 'Kwiatkowski', 'Krawczyk', 'Piotrowski', 'Grabowski', 'Nowakowski', 'Pawłowski'];
const cities = [['Warszawa', '00-950'], ['Kraków', '31-000'], ['Łódź', '90-001'], ['Wrocław', '50-001'], ['Poznań', '60-001'], ['Gdańsk', '80-001'], ['Szczecin', '70-001'], ['Lublin', '20-001'], ['Katowice', '40-001'], ['Toruń', '87-100']];
const streets = ['Długa', 'Kościuszki', 'Mickiewicza', 'Słowackiego', 'Polna', 'Leśna', 'Lipowa', 'Ogrodowa'];
const trades = ['Kamieniarstwo', 'Stolarnia', 'Szklarstwo', 'Ślusarstwo', 'Budownictwo'];

const FOLD = { ą: 'a', ć: 'c', ę: 'e', ł: 'l', ń: 'n', ó: 'o', ś: 's', ź: 'z', ż: 'z' };
// The same folding the server applies to its search column.
const fold = (s) => [...s.toLowerCase()].map((c) => FOLD[c] ?? (c.charCodeAt(0) < 128 ? c : ' ')).join('');
const q = (v) => (v === null ? 'NULL' : `'${String(v).replace(/'/g, "''")}'`);

const rows = [];
for (let i = Number(firstArg); i < Number(firstArg) + Number(countArg); i++) {
  const isCompany = i % 4 === 0 ? 1 : 0;
  const fn = first[i % first.length];
  const ln = last[(i * 7) % last.length];
  const [city, zip] = cities[(i * 3) % cities.length];
  const name = isCompany ? `${trades[i % trades.length]} ${ln} ${i}` : null;
  const email = `${fold(fn)}.${fold(ln)}${i}@example.pl`;
  rows.push({
    id: i + 1, is_company: isCompany, first_name: fn, last_name: ln, name, email, phone_code: '48',
    phone: String(600000000 + i), address: `ul. ${streets[i % streets.length]} ${1 + (i % 120)}`, zip_code: zip, city,
    country: 'PL', vat_id: null, regon_id: null, notes: null,
  });
}

const now = Math.floor(Date.now() / 1000);
const sql = ['BEGIN;'];
for (const r of rows) {
  const search = [r.name, r.first_name, r.last_name, r.email, r.phone, r.city].filter(Boolean).map(fold).join('\x1f') + '\x1f' + fold(`${r.first_name} ${r.last_name}`);
  sql.push(`INSERT INTO customers (company_id, is_company, first_name, last_name, name, email, phone_code, phone, address, zip_code, city, country, search_text, created_at, updated_at) VALUES (${companyId}, ${r.is_company}, ${q(r.first_name)}, ${q(r.last_name)}, ${q(r.name)}, ${q(r.email)}, '48', ${q(r.phone)}, ${q(r.address)}, ${q(r.zip_code)}, ${q(r.city)}, 'PL', ${q(search)}, ${now}, ${now});`);
}
sql.push('COMMIT;');
writeFileSync(sqlPath, sql.join('\n'));
writeFileSync(jsonPath, JSON.stringify({ customers: rows.map((r) => ({ ...r, id: String(r.id) })) }));
