// Loads 200,000 current price list items into a running server the way users do: ten
// lists of 20,000 rows, each uploaded, imported and published. Prints the lists' ids.
// usage: node prices-data.mjs <api url> <token> <company_id>
import { randomUUID } from 'node:crypto';

const [api, token, company] = process.argv.slice(2);
const auth = { Authorization: `Bearer ${token}`, 'X-Company-Id': company, Accept: 'application/json' };
const STONES = ['Granit Strzegom', 'Granit Impala', 'Marmur Carrara', 'Bazalt Grafit', 'Piaskowiec Szydłowiec', 'Trawertyn Yellow', 'Kwarcyt Biały', 'Łupek Czarny', 'Dąb klejony', 'Jesion klejony'];
const FINISH = ['poler', 'płomień', 'szczotkowany', 'mat', 'antyk'];
const rows = (listNo, n) =>
  Array.from({ length: n }, (_, i) => ({
    catalog_number: `GR-${listNo}${String(i).padStart(5, '0')}`,
    name: `${STONES[(i + listNo) % STONES.length]} ${i % 97}`,
    variant: `${1 + (i % 4)} cm, ${FINISH[i % FINISH.length]}`,
    unit: 'm2',
    unit_price: `${100 + Math.floor(((i * 7919) % 90000) / 100)}.${String((i * 7919) % 100).padStart(2, '0')}`,
    discount_percent: i % 3 === 0 ? '5' : null,
  }));
const call = async (method, path, body) => {
  const res = await fetch(`${api}/${path}`, {
    method,
    headers: { ...auth, ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text.slice(0, 200)}`);
  return text ? JSON.parse(text) : null;
};
for (let listNo = 0; listNo < 10; listNo++) {
  const list = await call('POST', 'companies/price-lists', { name: `Bench ${listNo}`, kind: 'stone', currency: listNo % 3 === 0 ? 'EUR' : 'PLN' });
  const uuid = randomUUID();
  const form = new FormData();
  form.append('uuid', uuid);
  form.append('file', new Blob([JSON.stringify({ rows: rows(listNo, 20000) })], { type: 'application/json' }), 'rows.json');
  const up = await fetch(`${api}/uploads`, { method: 'POST', headers: { Authorization: auth.Authorization }, body: form });
  if (up.status !== 201) throw new Error(`upload ${up.status}`);
  const draft = await call('POST', `companies/price-lists/${list.id}/import`, { original_filename: 'bench.xlsx', upload_uuid: uuid });
  await call('POST', `companies/price-lists/${list.id}/versions/${draft.id}/publish`, { valid_from: '2026-01-01' });
  console.log(list.id);
}
