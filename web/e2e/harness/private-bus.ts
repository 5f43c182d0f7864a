// A D-Bus session bus of a test's own, so that two copies of the application
// never meet through the application id.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawnGroup, stopGroup } from './process-group';

// No service activation: on a fresh bus GTK's settings lookup would start the
// desktop portal, which then waits half a minute for a keyring it cannot get.
const busConfig = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

/** A private D-Bus session bus; resolves with its address. */
export async function startPrivateBus(log: { push(text: string): unknown }): Promise<{ address: string; stop(): Promise<void> }> {
  const dir = mkdtempSync(join(tmpdir(), 'merovale-bus-'));
  const config = join(dir, 'session.conf');
  writeFileSync(config, busConfig);
  const child = spawnGroup('dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'], process.env, []);
  const address = await new Promise<string>((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error('dbus-daemon gave no address')), 10_000);
    child.stdout?.on('data', (d: Buffer) => {
      buf += d.toString();
      const nl = buf.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(buf.slice(0, nl).trim());
      }
    });
    child.stderr?.on('data', (d: Buffer) => log.push(d.toString()));
    child.on('exit', (code) => reject(new Error(`dbus-daemon exited (${code})`)));
  });
  return { address, stop: () => stopGroup(child, 1000) };
}
