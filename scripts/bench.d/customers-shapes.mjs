// Single-request time of each customers list shape, each request made right after a
// real write (so the per-connection read memo cannot answer it). Prints a Markdown table.
// usage: node customers-shapes.mjs <api url> <token> <company_id> [repeats]
const [api, token, company, repeats = '20'] = process.argv.slice(2);
const headers = { Authorization: `Bearer ${token}`, 'X-Company-Id': company, Accept: 'application/json', 'Content-Type': 'application/json' };
const shapes = [
  'page=1&limit=25',
  'page=3&limit=25&sort_by=name&sort_dir=asc',
  'page=3&limit=25&sort_by=email&sort_dir=desc',
  'page=3&limit=25&sort_by=city&sort_dir=asc',
  'page=3&limit=25&sort_by=name&sort_dir=asc&search=kowal',
  'page=3&limit=25&sort_by=city&sort_dir=asc&search=ski',
  'page=1&limit=25&search=ab',
];
const first = await (await fetch(`${api}/companies/customers?limit=1`, { headers })).json();
const writeId = first.results[0].id;
console.log('| `companies/customers?…` | median ms | rows of total |');
console.log('|---|---|---|');
for (const shape of shapes) {
  const times = [];
  let last;
  for (let i = 0; i < Number(repeats); i++) {
    const w = await fetch(`${api}/companies/customers/${writeId}/notes/update`, { method: 'PUT', headers, body: JSON.stringify({ notes: `<p>${i}</p>` }) });
    if (!w.ok) throw new Error(`write failed: ${w.status}`);
    const t0 = process.hrtime.bigint();
    const r = await fetch(`${api}/companies/customers?${shape}`, { headers });
    last = await r.json();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  console.log(`| \`${shape}\` | ${times[Math.floor(times.length / 2)].toFixed(2)} | ${last.results.length} of ${last.total_results} |`);
}
