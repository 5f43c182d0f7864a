import { appVersion } from '../shared/app-version';

export function AboutSection() {
  return (
    <>
      <div className="card-label">ABOUT</div>
      <div className="about-block">
        <img className="about-icon" src="/favicon.png" width={44} height={44} alt="" />
        <div>
          <div className="about-name">Orvanta UK</div>
          <div className="about-version">Version {appVersion}</div>
        </div>
      </div>
      <p className="settings-note">Tobrelly - TBLY</p>
      <p className="settings-note">
        Prices come from the sources <em>you</em> configure — this app ships no data service, and your holdings never leave this device.
        Spot and dealer figures are informational only, not financial advice.
      </p>
    </>
  );
}
