// Serves one file over HTTP on 127.0.0.1, streamed from disk, in a process of its own so that
// its memory does not count against the process being measured. Prints the port, then serves
// until it is killed.
//   node file_server.mjs <file>
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';

const file = process.argv[2];
const size = statSync(file).size;
const server = createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'audio/mpeg', 'Content-Length': size });
  createReadStream(file).pipe(response);
});
server.listen(0, '127.0.0.1', () => {
  console.log(server.address().port);
});
