// Single-request time of list shapes, each request made right after a real write (a
// customer's notes), so neither the per-connection read memo nor a cached count can
// answer it. Times the HTTP round trip over a kept-alive connection. Prints a Markdown table.
// usage: node list-shapes.mjs <api url> <token> <company_id> <repeats> <list path> <query>...
import http from 'node:http';

const [api, token, company, repeats, path, ...shapes] = process.argv.slice(2);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const headers = { Authorization: `Bearer ${token}`, 'X-Company-Id': company, Accept: 'application/json', 'Content-Type': 'application/json' };
const call = (method, url, body) =>
  new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, agent }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d)).on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(body);
  });
const first = JSON.parse((await call('GET', `${api}/companies/customers?limit=1`)).text);
const writeId = first.results[0].id;
console.log(`| \`${path}?…\` | median ms | p90 ms | rows of total |`);
console.log('|---|---|---|---|');
for (const shape of shapes) {
  const times = [];
  let last;
  for (let i = 0; i < Number(repeats); i++) {
    const w = await call('PUT', `${api}/companies/customers/${writeId}/notes/update`, JSON.stringify({ notes: `<p>${i}</p>` }));
    if (w.status !== 200) throw new Error(`write failed: ${w.status}`);
    const t0 = process.hrtime.bigint();
    const r = await call('GET', `${api}/${path}?${shape}`);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (r.status !== 200) throw new Error(`${shape}: ${r.status} ${r.text.slice(0, 200)}`);
    last = JSON.parse(r.text);
  }
  times.sort((a, b) => a - b);
  const at = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(2);
  console.log(`| \`${shape}\` | ${at(0.5)} | ${at(0.9)} | ${last.results.length} of ${last.total_results} |`);
}
agent.destroy();
