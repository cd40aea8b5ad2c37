'use strict';
// A stand-in for the neural voice runtime that speaks its line protocol
// (tools/neural_tts/neural_tts_runtime.js) without a model, for the cases the
// real runtime cannot be made to show on purpose:
//   node neural_tts_standin.js tone      every request answers at once; a tone
//   node neural_tts_standin.js slow MS   generation takes MS milliseconds
//   node neural_tts_standin.js hang      loads, then never answers a generation
//   node neural_tts_standin.js garbage   loads, then answers a generation with a line that is not JSON
const fs = require('fs');
const readline = require('readline');

const mode = process.argv[2] || 'tone';
const slowMs = Number(process.argv[3] || 2000);
const rate = 22050;
let next = 1;

function answer(v) {
  process.stdout.write(JSON.stringify(v) + '\n');
}

function tone(out, seconds) {
  const samples = new Float32Array(Math.round(rate * seconds));
  for (let i = 0; i < samples.length; ++i) samples[i] = 0.5 * Math.sin(2 * Math.PI * 440 * i / rate);
  fs.writeFileSync(out, Buffer.from(samples.buffer));
  return samples.length;
}

readline.createInterface({input: process.stdin}).on('line', (line) => {
  const r = JSON.parse(line);
  if (r.op === 'load') return answer({id: r.id, ok: true, handle: next++, sampleRate: rate});
  if (r.op === 'free') return answer({id: r.id, ok: true});
  if (mode === 'hang') return;
  if (mode === 'garbage') return process.stdout.write('Segmentation fault (core dumped)\n');
  const finish = () => answer({id: r.id, ok: true, sampleRate: rate, samples: tone(r.out, 0.5)});
  if (mode === 'slow') setTimeout(finish, slowMs);
  else finish();
}).on('close', () => process.exit(0));
