'use strict';
// The neural voice runtime, run by the application as a child process of its
// own: a voice file the ONNX runtime cannot parse aborts the whole process,
// which must never be the application's.
//
// One JSON object a line on stdin, one answer a line on stdout, in order:
//   {"id":1,"op":"load","config":{...}}        -> {"id":1,"ok":true,"handle":1,"sampleRate":22050}
//   {"id":2,"op":"generate","handle":1,"text":"…","sid":0,"speed":1,"out":"/path"}
//                                               -> {"id":2,"ok":true,"sampleRate":22050,"samples":N}
//      (the N samples go to "out" as 32-bit little-endian floats; the file
//       exists already, made private by the application)
//   {"id":3,"op":"free","handle":1}            -> {"id":3,"ok":true}
// A failure answers {"id":n,"ok":false,"error":"…"}. The process ends when
// stdin closes.

const fs = require('fs');
const readline = require('readline');

let sherpa = null;
const voices = new Map();
let nextHandle = 1;

function answer(value) {
  process.stdout.write(JSON.stringify(value) + '\n');
}

function text(value) {
  return typeof value === 'string' ? value : '';
}

function number(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

// The runtime's own configuration from the application's flat one.
function ttsConfig(c) {
  return {
    model: {
      vits: {
        model: text(c.model),
        lexicon: text(c.lexicon),
        tokens: text(c.tokens),
        dataDir: text(c.dataDir),
        noiseScale: number(c.noiseScale, 0.667),
        noiseScaleW: number(c.noiseScaleW, 0.8),
        lengthScale: number(c.lengthScale, 1.0),
      },
      numThreads: number(c.numThreads, 2),
      debug: c.debug === true,
      provider: text(c.provider) || 'cpu',
    },
    ruleFsts: text(c.ruleFsts),
    ruleFars: text(c.ruleFars),
    maxNumSentences: number(c.maxNumSentences, 2),
    silenceScale: number(c.silenceScale, 0.2),
  };
}

function handle(request) {
  switch (request.op) {
    case 'load': {
      if (!request.config || typeof request.config !== 'object') throw new Error('load needs a config');
      if (!sherpa) sherpa = require('sherpa-onnx-node');
      const tts = new sherpa.OfflineTts(ttsConfig(request.config));
      const id = nextHandle++;
      voices.set(id, tts);
      return {handle: id, sampleRate: tts.sampleRate};
    }
    case 'generate': {
      const tts = voices.get(request.handle);
      if (!tts) throw new Error('no such voice');
      if (typeof request.out !== 'string' || request.out === '') throw new Error('generate needs an output file');
      const audio = tts.generate({
        text: text(request.text),
        sid: number(request.sid, 0),
        speed: number(request.speed, 1.0),
      });
      const samples = audio.samples;
      fs.writeFileSync(request.out, Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength));
      return {sampleRate: audio.sampleRate, samples: samples.length};
    }
    case 'free':
      voices.delete(request.handle);
      return {};
    default:
      throw new Error('unknown operation');
  }
}

const lines = readline.createInterface({input: process.stdin, crlfDelay: Infinity});
lines.on('line', (line) => {
  if (line.trim() === '') return;
  let request;
  try {
    request = JSON.parse(line);
  } catch (e) {
    answer({id: null, ok: false, error: 'the request is not JSON'});
    return;
  }
  const id = typeof request.id === 'number' ? request.id : null;
  try {
    answer(Object.assign({id, ok: true}, handle(request)));
  } catch (e) {
    answer({id, ok: false, error: String(e && e.message ? e.message : e)});
  }
});
lines.on('close', () => process.exit(0));
