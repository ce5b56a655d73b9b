// Serves one file over HTTP on 127.0.0.1, streamed from disk, in a process of its own so that
// its memory does not count against the process being measured. Prints the port, then serves
// until it is killed.
//   node file_server.mjs <file>
// It answers byte ranges as the real audio storage does: a player seeks in a stream by asking for
// one, and a whole body in reply to that is an error to GStreamer ("does not support seeking").
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';

const file = process.argv[2];
const size = statSync(file).size;

// The one range of a "bytes=first-last", "bytes=first-" or "bytes=-suffix" header; null for the
// whole file (no header, or one this server does not read); 'unsatisfiable' past the end.
function rangeOf(header) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(header ?? '');
  if (!match || (match[1] === '' && match[2] === '')) {
    return null;
  }
  if (match[1] === '') {
    const suffix = Number(match[2]);
    return suffix === 0 ? 'unsatisfiable' : { first: Math.max(0, size - suffix), last: size - 1 };
  }
  const first = Number(match[1]);
  const last = match[2] === '' ? size - 1 : Math.min(Number(match[2]), size - 1);
  return first >= size || last < first ? 'unsatisfiable' : { first, last };
}

const server = createServer((request, response) => {
  const range = rangeOf(request.headers.range);
  const headers = { 'Content-Type': 'audio/mpeg', 'Accept-Ranges': 'bytes' };
  if (range === 'unsatisfiable') {
    response.writeHead(416, { ...headers, 'Content-Range': `bytes */${size}` });
    response.end();
  } else if (range) {
    response.writeHead(206, {
      ...headers,
      'Content-Length': range.last - range.first + 1,
      'Content-Range': `bytes ${range.first}-${range.last}/${size}`,
    });
    createReadStream(file, { start: range.first, end: range.last }).pipe(response);
  } else {
    response.writeHead(200, { ...headers, 'Content-Length': size });
    createReadStream(file).pipe(response);
  }
});
server.listen(0, '127.0.0.1', () => {
  console.log(server.address().port);
});
