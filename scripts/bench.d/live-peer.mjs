// Reference point for the fan-out benchmark: the smallest Pusher-protocol
// server we can write on node's `ws` package (one frame per event, sent to
// every subscriber), with the same auth endpoint shape and a publish endpoint.
// No sign-in, no database: it measures transport and fan-out only.
import { createServer } from 'node:http';
import { createHmac, randomBytes, randomInt } from 'node:crypto';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { WebSocketServer } = require('ws');

const KEY = 'peer';
const SECRET = randomBytes(24).toString('hex');
const channels = new Map(); // name -> Set<ws>
const sign = (socketId, channel) => `${KEY}:${createHmac('sha256', SECRET).update(`${socketId}:${channel}`).digest('hex')}`;

function readBody(req) {
  return new Promise((ok) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => ok(body));
  });
}

const http = createServer(async (req, res) => {
  const body = await readBody(req);
  if (req.method === 'POST' && req.url === '/api/broadcasting/auth') {
    const { socket_id, channel_name } = JSON.parse(body);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    return res.end(JSON.stringify({ auth: sign(socket_id, channel_name) }));
  }
  if (req.method === 'POST' && req.url === '/publish') {
    const { channel, event, data } = JSON.parse(body);
    const frame = JSON.stringify({ event, channel, data: JSON.stringify(data) });
    for (const ws of channels.get(channel) ?? []) ws.send(frame);
    res.writeHead(202, { 'Content-Type': 'application/json' });
    return res.end('{}');
  }
  res.writeHead(404);
  res.end();
});

const wss = new WebSocketServer({ noServer: true });
http.on('upgrade', (req, socket, head) => {
  if (!req.url.startsWith(`/app/${KEY}`)) return socket.destroy();
  wss.handleUpgrade(req, socket, head, (ws) => {
    const socketId = `${randomInt(1e9)}.${randomInt(1e9)}`;
    const mine = new Set();
    ws.send(JSON.stringify({ event: 'pusher:connection_established', data: JSON.stringify({ socket_id: socketId, activity_timeout: 120 }) }));
    ws.on('message', (raw) => {
      const msg = JSON.parse(raw);
      if (msg.event === 'pusher:ping') return ws.send(JSON.stringify({ event: 'pusher:pong', data: {} }));
      if (msg.event === 'pusher:subscribe') {
        const { channel, auth } = msg.data;
        if (auth !== sign(socketId, channel)) {
          return ws.send(JSON.stringify({ event: 'pusher:subscription_error', channel, data: JSON.stringify({ status: 401 }) }));
        }
        if (!channels.has(channel)) channels.set(channel, new Set());
        channels.get(channel).add(ws);
        mine.add(channel);
        ws.send(JSON.stringify({ event: 'pusher_internal:subscription_succeeded', channel, data: '{}' }));
      }
    });
    ws.on('close', () => {
      for (const c of mine) channels.get(c)?.delete(ws);
    });
  });
});

http.listen(0, '127.0.0.1', () => {
  console.log(`live peer listening on http://127.0.0.1:${http.address().port}`);
});
process.on('SIGTERM', () => process.exit(0));
