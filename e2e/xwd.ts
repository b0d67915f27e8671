// A window as the X server shows it, frame included: `xwd` captures it and this turns the dump
// (ZPixmap, 24 or 32 bits a pixel) into a PNG, so the screenshots of the real display can be
// looked at beside WebDriver's.
import { execFileSync } from 'node:child_process';
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function shift(mask: number): number {
  let s = 0;
  while (mask !== 0 && (mask & 1) === 0) {
    mask >>>= 1;
    s++;
  }
  return s;
}

/** The pixels of an XWD dump in ZPixmap format, as RGB triplets row after row. */
export function readXwd(dump: Buffer): { rgb: Buffer; width: number; height: number } {
  const field = (i: number) => dump.readUInt32BE(i * 4);
  const [headerSize, format, width, height] = [field(0), field(2), field(4), field(5)];
  const [byteOrder, bitsPerPixel, bytesPerLine] = [field(7), field(11), field(12)];
  const masks = [field(14), field(15), field(16)];
  const ncolors = field(19);
  if (format !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24)) {
    throw new Error(`xwd: format ${format} at ${bitsPerPixel} bits a pixel is not handled`);
  }
  const start = headerSize + ncolors * 12;
  const step = bitsPerPixel / 8;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * step;
      const pixel =
        step === 4
          ? byteOrder === 0
            ? dump.readUInt32LE(at)
            : dump.readUInt32BE(at)
          : byteOrder === 0
            ? dump.readUIntLE(at, 3)
            : dump.readUIntBE(at, 3);
      for (let c = 0; c < 3; c++) {
        rgb[(y * width + x) * 3 + c] = (pixel & masks[c]!) >>> shift(masks[c]!);
      }
    }
  }
  return { rgb, width, height };
}

/** A PNG of RGB triplets row after row. */
function rgbToPng(rgb: Buffer, width: number, height: number): Buffer {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    rgb.copy(rows, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits a sample
  header[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A PNG (RGB) of an XWD dump in ZPixmap format. */
export function xwdToPng(dump: Buffer): { png: Buffer; width: number; height: number } {
  const { rgb, width, height } = readXwd(dump);
  return { png: rgbToPng(rgb, width, height), width, height };
}

export interface DisplayShot {
  png: Buffer;
  width: number;
  height: number;
  /** Share of pure black pixels. */
  black: number;
  /** How many distinct colours. */
  colours: number;
  /** The four corner pixels as [r, g, b]: top left, top right, bottom left, bottom right. */
  corners: [number, number, number][];
}

/**
 * The X window `xid` as the display shows it: the server's pixels, not the page's own rendering
 * (with its window-manager frame unless `frame` is false), with what tells a drawn window from a
 * black or empty box.
 */
export function captureWindow(
  xid: string,
  env: Record<string, string>,
  { frame = true }: { frame?: boolean } = {},
): DisplayShot {
  const dump = execFileSync('xwd', ['-silent', ...(frame ? ['-frame'] : []), '-id', xid], {
    env,
    maxBuffer: 64 * 1024 * 1024,
  });
  const { rgb, width, height } = readXwd(dump);
  const seen = new Set<number>();
  let black = 0;
  for (let i = 0; i < rgb.length; i += 3) {
    const colour = (rgb[i]! << 16) | (rgb[i + 1]! << 8) | rgb[i + 2]!;
    seen.add(colour);
    if (colour === 0) black++;
  }
  const pixel = (x: number, y: number): [number, number, number] => {
    const at = (y * width + x) * 3;
    return [rgb[at]!, rgb[at + 1]!, rgb[at + 2]!];
  };
  const corners = [0, height - 1].flatMap((y) => [pixel(0, y), pixel(width - 1, y)]);
  return {
    png: rgbToPng(rgb, width, height),
    width,
    height,
    black: black / (width * height),
    colours: seen.size,
    corners,
  };
}
