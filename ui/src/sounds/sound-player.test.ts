import { describe, expect, it, vi } from 'vitest';
import { createSoundPlayer } from './sound-player';

/** A stand-in audio context that records what it plays. */
class FakeContext {
  state: AudioContextState = 'running';
  readonly destination = { name: 'speakers' };
  readonly started: unknown[] = [];
  resume = vi.fn(() => Promise.resolve());
  decodeAudioData = vi.fn((bytes: ArrayBuffer) => Promise.resolve({ decodedFrom: bytes }));
  createBufferSource() {
    const source = {
      buffer: null as unknown,
      connectedTo: null as unknown,
      connect: (target: unknown) => {
        source.connectedTo = target;
      },
      start: () => this.started.push(source),
    };
    return source;
  }
}

function setUp({ fetchBytes = vi.fn((path: string) => Promise.resolve(bytesFor(path))) } = {}) {
  const contexts: FakeContext[] = [];
  const createContext = vi.fn(() => {
    const context = new FakeContext();
    contexts.push(context);
    return context as unknown as AudioContext;
  });
  const player = createSoundPlayer({ createContext, fetchBytes });
  return { player, contexts, createContext, fetchBytes };
}

const clipBytes = new Map<string, ArrayBuffer>();
function bytesFor(path: string): ArrayBuffer {
  if (!clipBytes.has(path)) clipBytes.set(path, new ArrayBuffer(8));
  return clipBytes.get(path)!;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('playSound', () => {
  it('plays a fresh source of the decoded clip straight into the output', async () => {
    const { player, contexts } = setUp();
    player.playSound('/assets/click.mp3');
    await settle();
    const [context] = contexts;
    expect(context?.started).toHaveLength(1);
    const source = context?.started[0] as { buffer: unknown; connectedTo: unknown };
    expect(source.buffer).toEqual({ decodedFrom: bytesFor('/assets/click.mp3') });
    expect(source.connectedTo).toBe(context?.destination);
  });

  it('lets quick plays overlap and shares one fetch and decoding between them', async () => {
    const { player, contexts, fetchBytes } = setUp();
    player.playSound('/a.mp3');
    player.playSound('/a.mp3');
    await settle();
    player.playSound('/a.mp3');
    await settle();
    expect(fetchBytes).toHaveBeenCalledTimes(1);
    expect(contexts).toHaveLength(1);
    expect(contexts[0]?.decodeAudioData).toHaveBeenCalledTimes(1);
    expect(contexts[0]?.started).toHaveLength(3);
  });

  it('is silent with the switch off, from the moment it is flipped', async () => {
    const { player, createContext, fetchBytes } = setUp();
    player.setSoundsEnabled(false);
    player.playSound('/a.mp3');
    await settle();
    expect(createContext).not.toHaveBeenCalled();
    expect(fetchBytes).not.toHaveBeenCalled();
    player.setSoundsEnabled(true);
    player.playSound('/a.mp3');
    await settle();
    expect(fetchBytes).toHaveBeenCalledTimes(1);
  });

  it('forgets a clip whose fetch failed, so the next play tries again', async () => {
    const fetchBytes = vi
      .fn<(path: string) => Promise<ArrayBuffer>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue(new ArrayBuffer(4));
    const { player, contexts } = setUp({ fetchBytes });
    player.playSound('/a.mp3');
    await settle();
    expect(contexts[0]?.started).toHaveLength(0);
    player.playSound('/a.mp3');
    await settle();
    expect(fetchBytes).toHaveBeenCalledTimes(2);
    expect(contexts[0]?.started).toHaveLength(1);
  });

  it('forgets a clip that does not decode', async () => {
    const { player, contexts, fetchBytes } = setUp();
    player.playSound('/a.mp3');
    await settle();
    contexts[0]!.decodeAudioData.mockRejectedValueOnce(new Error('not audio'));
    player.playSound('/b.mp3');
    await settle();
    player.playSound('/b.mp3');
    await settle();
    expect(fetchBytes).toHaveBeenCalledWith('/b.mp3');
    expect(fetchBytes).toHaveBeenCalledTimes(3);
    expect(contexts[0]?.started).toHaveLength(2);
  });

  it('replaces a closed context and resumes a suspended one', async () => {
    const { player, contexts } = setUp();
    player.playSound('/a.mp3');
    await settle();
    contexts[0]!.state = 'closed';
    player.playSound('/a.mp3');
    await settle();
    expect(contexts).toHaveLength(2);
    expect(contexts[1]?.started).toHaveLength(1);

    contexts[1]!.state = 'suspended';
    contexts[1]!.resume.mockRejectedValueOnce(new Error('not allowed'));
    player.playSound('/a.mp3');
    await settle();
    expect(contexts[1]?.resume).toHaveBeenCalledTimes(1);
    expect(contexts).toHaveLength(2);
  });

  it('stays silent without an audio device and tries again at the next play', async () => {
    const fetchBytes = vi.fn(() => Promise.resolve(new ArrayBuffer(4)));
    let attempts = 0;
    const player = createSoundPlayer({
      fetchBytes,
      createContext: () => {
        attempts += 1;
        if (attempts === 1) throw new Error('no audio device');
        return null;
      },
    });
    expect(() => player.playSound('/a.mp3')).not.toThrow();
    expect(() => player.playSound('/a.mp3')).not.toThrow();
    await settle();
    expect(attempts).toBe(2);
    expect(fetchBytes).not.toHaveBeenCalled();
  });
});
