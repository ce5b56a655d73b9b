// The devserver publishing through the Pusher HTTP API of soketi, a third-party Pusher server:
// pusher-js connects to soketi (as the init payload says), authorizes through our API, and
// receives what our API publishes.
// Environment: ORIGIN (the devserver), REALTIME_PORT (soketi), REALTIME_KEY.
'use strict';

const assert = require('node:assert/strict');
const Pusher = require('pusher-js');

const origin = process.env.ORIGIN;

async function api(method, path, token, body) {
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers: { Accept: 'application/json', 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

function waitFor(channel, event, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), 10000);
    channel.bind(event, (data) => {
      clearTimeout(timer);
      resolve(data);
    });
  });
}

async function main() {
  const player = (await api('POST', '/auth/login', null, { login: 'demo-player', password: 'player-demo', app_role: 'player' })).body.token;
  const controller = (await api('POST', '/auth/login', null, { login: 'demo-manager', password: 'manager-demo', app_role: 'controller' })).body.token;
  const init = (await api('GET', '/app/init', player)).body;
  const catalogue = (await api('GET', '/public/app-servers')).body.servers[0];
  assert.equal(init.realtime.key, process.env.REALTIME_KEY);
  assert.equal(catalogue.realtime_port, Number(process.env.REALTIME_PORT));
  assert.equal(catalogue.realtime_scheme, 'http');

  const client = (token) => new Pusher(init.realtime.key, {
    cluster: 'local',
    wsHost: catalogue.realtime_host,
    wsPort: catalogue.realtime_port,
    forceTLS: false,
    enabledTransports: ['ws'],
    disableStats: true,
    channelAuthorization: { endpoint: `${origin}/api/broadcasting/auth`, transport: 'ajax', headers: { Authorization: `Bearer ${token}` } },
  });

  const playerSocket = client(player);
  const commands = playerSocket.subscribe(`private-locations.${init.location.id}.player-commands`);
  await waitFor(commands, 'pusher:subscription_succeeded', 'soketi to accept our signature');
  const command = waitFor(commands, 'RemotePlayerCommand', 'the command published through soketi');
  const posted = await api('POST', '/player/remote-commands', controller, { type: 'skip_next' });
  assert.equal(posted.status, 201);
  assert.deepEqual(await command, posted.body.command);

  const controllerSocket = client(controller);
  const states = controllerSocket.subscribe(`private-locations.${init.location.id}.playback-state`);
  await waitFor(states, 'pusher:subscription_succeeded', 'the playback-state subscription');
  const update = waitFor(states, 'PlaybackStateUpdated', 'the state published through soketi');
  await api('POST', '/player/sync', player, { track_id: 3, position_seconds: 1, volume: 0.7, is_playing: false });
  const { state } = await update;
  assert.equal(state.current_track_id, 3);
  assert.equal(state.is_playing, false);

  playerSocket.disconnect();
  controllerSocket.disconnect();
  console.log('soketi check passed');
}

main().then(() => process.exit(0), (error) => {
  console.error(error);
  process.exit(1);
});
