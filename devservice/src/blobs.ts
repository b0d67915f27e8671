import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

/** Attachment bytes on disk, one file per attachment, named by a generated id only. */
export class BlobStore {
  private constructor(
    readonly dir: string,
    private readonly temporary: boolean,
  ) {}

  static at(dir: string): BlobStore {
    mkdirSync(dir, { recursive: true });
    return new BlobStore(dir, false);
  }

  static temporary(): BlobStore {
    return new BlobStore(mkdtempSync(join(tmpdir(), 'devservice-files-')), true);
  }

  private path(name: string): string {
    if (!/^[A-Za-z0-9_-]+$/.test(name)) throw new Error(`bad blob name ${name}`);
    return join(this.dir, name);
  }

  write(name: string, bytes: Buffer): void {
    writeFileSync(this.path(name), bytes);
  }

  read(name: string): Buffer {
    return readFileSync(this.path(name));
  }

  remove(name: string): void {
    rmSync(this.path(name), { force: true });
  }

  clear(): void {
    rmSync(this.dir, { recursive: true, force: true });
    mkdirSync(this.dir, { recursive: true });
  }

  dispose(): void {
    if (this.temporary) rmSync(this.dir, { recursive: true, force: true });
  }
}
