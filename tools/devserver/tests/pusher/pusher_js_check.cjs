// Drives the devserver with the official Pusher libraries from npm:
// - `pusher` (the server library) must produce the same channel signatures as our
//   /api/broadcasting/auth, and the published sample vector;
// - `pusher-js` (the browser/node client) must connect to our realtime server, authorize through
//   our API with a bearer token, receive a remote command and a playback state, keep the
//   connection alive across pings, and be refused another venue's channel.
// Environment: ORIGIN, REALTIME_PORT, REALTIME_KEY, REALTIME_SECRET, ACTIVITY_TIMEOUT (seconds).
'use strict';

const assert = require('node:assert/strict');
const Pusher = require('pusher-js');
const PusherServer = require('pusher');

const origin = process.env.ORIGIN;
const realtimePort = Number(process.env.REALTIME_PORT);
const key = process.env.REALTIME_KEY;
const secret = process.env.REALTIME_SECRET;
const activityTimeout = Number(process.env.ACTIVITY_TIMEOUT);

async function api(method, path, token, body) {
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers: {
      Accept: 'application/json',
      'Content-Type': 'application/json',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

async function login(name, password, role) {
  const answer = await api('POST', '/auth/login', null, { login: name, password, app_role: role });
  assert.equal(answer.status, 200, `login ${name}: ${JSON.stringify(answer.body)}`);
  return answer.body.token;
}

function client(token, states) {
  const pusher = new Pusher(key, {
    cluster: 'local',
    wsHost: '127.0.0.1',
    wsPort: realtimePort,
    forceTLS: false,
    enabledTransports: ['ws'],
    disableStats: true,
    channelAuthorization: {
      endpoint: `${origin}/api/broadcasting/auth`,
      transport: 'ajax',
      headers: { Authorization: `Bearer ${token}` },
    },
  });
  pusher.connection.bind('state_change', (change) => states.push(change.current));
  return pusher;
}

function waitFor(emitter, event, what, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeoutMs);
    emitter.bind(event, (data) => {
      clearTimeout(timer);
      resolve(data);
    });
  });
}

async function main() {
  // The official server library against the sample vector and against our endpoint.
  const sample = new PusherServer({ appId: 'app-id-1', key: 'app-key-1', secret: 'app-secret-1' });
  assert.equal(sample.authorizeChannel('1234.5678', 'private-player.1').auth,
    'app-key-1:962401718338183665d118be820e7ff8c0fb5209798eb9dad023d1dd5c2c734f');

  const playerToken = await login('demo-player', 'player-demo', 'player');
  const controllerToken = await login('demo-manager', 'manager-demo', 'controller');
  const init = (await api('GET', '/app/init', playerToken)).body;
  const locationId = init.location.id;
  assert.equal(init.realtime.key, key);
  assert.equal(init.realtime.port, realtimePort);
  assert.equal(init.realtime.scheme, 'http');

  const commandsChannel = `private-locations.${locationId}.player-commands`;
  const stateChannel = `private-locations.${locationId}.playback-state`;
  const official = new PusherServer({ appId: 'any', key, secret });
  for (const [socketId, channel] of [['1234.5678', commandsChannel], ['98765.4321', stateChannel]]) {
    const ours = await fetch(`${origin}/api/broadcasting/auth`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${playerToken}`, 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ socket_id: socketId, channel_name: channel }),
    }).then((r) => r.json());
    assert.equal(ours.auth, official.authorizeChannel(socketId, channel).auth, `signature for ${channel}`);
  }

  // pusher-js as the player: private channel, a command posted by the controller arrives.
  const playerStates = [];
  const player = client(playerToken, playerStates);
  const commands = player.subscribe(commandsChannel);
  await waitFor(commands, 'pusher:subscription_succeeded', 'the player-commands subscription');
  const received = waitFor(commands, 'RemotePlayerCommand', 'RemotePlayerCommand');
  const posted = await api('POST', '/player/remote-commands', controllerToken, { type: 'set_volume', payload: { volume: 0.25 } });
  assert.equal(posted.status, 201);
  const command = await received;
  assert.deepEqual({ id: command.id, type: command.type, payload: command.payload },
    { id: posted.body.command.id, type: 'set_volume', payload: { volume: 0.25 } });

  // pusher-js as the controller: the player's sync arrives as PlaybackStateUpdated.
  const controllerStates = [];
  const controller = client(controllerToken, controllerStates);
  const states = controller.subscribe(stateChannel);
  await waitFor(states, 'pusher:subscription_succeeded', 'the playback-state subscription');
  const update = waitFor(states, 'PlaybackStateUpdated', 'PlaybackStateUpdated');
  const sync = await api('POST', '/player/sync', playerToken, {
    track_id: 2, position_seconds: 12, volume: 0.25, is_playing: true, current_playlist_id: 1,
    current_track_title: 'Velvet Terrace',
  });
  assert.equal(sync.status, 200);
  const { state } = await update;
  assert.equal(state.current_track_id, 2);
  assert.equal(state.current_track_title, 'Velvet Terrace');
  assert.equal(state.is_playing, true);
  assert.equal(state.volume, 0.25);
  assert.ok(!Number.isNaN(Date.parse(state.updated_at)), 'updated_at is a date');

  // Another venue's channel: our API refuses to sign it, pusher-js reports the refusal.
  const foreign = controller.subscribe('private-locations.999.player-commands');
  const refusal = await waitFor(foreign, 'pusher:subscription_error', 'the refusal of a foreign channel');
  assert.equal(refusal.status, 403);

  // Liveness: both sides ping after the activity timeout; the connection must stay up.
  const socketId = player.connection.socket_id;
  const changesBefore = playerStates.length;
  await new Promise((resolve) => setTimeout(resolve, (activityTimeout * 3 + 1) * 1000));
  assert.equal(player.connection.state, 'connected');
  assert.equal(player.connection.socket_id, socketId, 'the same connection after the pings');
  assert.deepEqual(playerStates.slice(changesBefore), [], 'no state change during the pings');
  const late = waitFor(commands, 'RemotePlayerCommand', 'a command after the pings');
  await api('POST', '/player/remote-commands', controllerToken, { type: 'pause' });
  assert.equal((await late).type, 'pause');

  player.disconnect();
  controller.disconnect();
  console.log('pusher-js check passed');
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
