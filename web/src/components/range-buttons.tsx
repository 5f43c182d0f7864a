import { rangeOptions, type RangeKey } from '../domain/range-options';

export interface RangeButtonsProps {
  value: string;
  onChange: (key: RangeKey) => void;
  has24h: boolean;
  include40y55y?: boolean;
}

/** Picks a chart range; the caller stores the choice and re-slices what it holds. */
export function RangeButtons({ value, onChange, has24h, include40y55y = false }: RangeButtonsProps) {
  const shown = rangeOptions.filter((o) => (o.key !== '24h' || has24h) && ((o.key !== '40y' && o.key !== '55y') || include40y55y));
  return (
    <div className="range-buttons">
      {shown.map((o) => (
        <button key={o.key} type="button" className={o.key === value ? 'range-btn active' : 'range-btn'} onClick={() => onChange(o.key)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}
