// Small pictures for the browser tests, made here as the user's own would
// be: a background as a PNG (zlib from node), a car as a 24-bit BMP and its
// mask as a 1-bit BMP, in the sizes the program reads them at; and broken
// files made from them.
import { deflateSync, inflateSync } from 'node:zlib';

// A 24-bit BMP of width × height from colour(x, y) = [r, g, b], rows stored
// from the bottom as most programs write them.
export function bmp24(width, height, colour) {
  const stride = Math.ceil(width * 3 / 4) * 4;
  const file = Buffer.alloc(54 + stride * height);
  header(file, width, height, 24, 54);
  for (let y = 0; y < height; ++y) {
    const row = 54 + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = colour(x, y);
      file[row + x * 3] = b;
      file[row + x * 3 + 1] = g;
      file[row + x * 3 + 2] = r;
    }
  }
  return file;
}

// A 1-bit BMP, black where black(x, y), white elsewhere.
export function bmp1(width, height, black) {
  const stride = Math.ceil(width / 32) * 4;
  const offset = 54 + 8;
  const file = Buffer.alloc(offset + stride * height);
  header(file, width, height, 1, offset);
  file.writeUInt32LE(2, 46);                  // colours used
  file.writeUInt32LE(0x000000, 54);           // palette: 0 black,
  file.writeUInt32LE(0xffffff, 58);           // 1 white
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x)
      if (!black(x, y)) file[row + (x >> 3)] |= 0x80 >> (x & 7);
  }
  return file;
}

function header(file, width, height, bits, offset) {
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(offset, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(width, 18);
  file.writeInt32LE(height, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(bits, 28);
  file.writeUInt32LE(file.length - offset, 34);
  file.writeInt32LE(2835, 38);
  file.writeInt32LE(2835, 42);
}

// An 8-bit RGB PNG of width × height from colour(x, y).
export function png(width, height, colour) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0, at = 0; y < height; ++y) {
    raw[at++] = 0;  // no filter
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = colour(x, y);
      raw[at++] = r; raw[at++] = g; raw[at++] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;  // bits a channel
  ihdr[9] = 2;  // RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc >>> 1 ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// The user's three pictures: a background of bands and a diagonal that
// scaling to the page would blur if it were wrong (it is 300 × 250, drawn
// into the 401 × 401 page), a car of a colour of its own (a rounded box with
// wheels) and its mask, black where the car is.
export function ownPictures() {
  const inCar = (x, y) => (y >= 8 && y <= 40 && x >= 4 && x <= 154) ||
                          ((x - 35) ** 2 + (y - 44) ** 2 <= 81) || ((x - 120) ** 2 + (y - 44) ** 2 <= 81);
  return {
    'PGS_img01.jpg': png(300, 250, (x, y) => [(x * 7) & 255, (y * 3) & 255, Math.abs(x - y) < 4 ? 255 : (x ^ y) & 63]),
    'carro.bmp': bmp24(159, 54, (x, y) => inCar(x, y) ? [200, (x * 2) & 255, 40 + y] : [0, 0, 0]),
    'carroM.bmp': bmp1(159, 54, inCar),
  };
}

// The pixels of an 8-bit RGB or RGBA PNG that is not interlaced (a browser's
// screenshot) as RGBA bytes: { width, height, rgba }.
export function readPng(file) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at), type = file.toString('latin1', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('not an 8-bit RGB or RGBA PNG, not interlaced');
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels, rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? rows[y * stride + i - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      rows[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    for (let k = 0; k < 3; ++k) rgba[p * 4 + k] = rows[p * channels + k];
    rgba[p * 4 + 3] = channels === 4 ? rows[p * channels + 3] : 255;
  }
  return { width, height, rgba };
}
