function f = fit_probe(x, varargin)
% FIT_PROBE  Records how it was called (in the global probe_log) and returns sum(x) + P1(1).
  global probe_log
  probe_log(end + 1).nargin = nargin;
  probe_log(end).x = x;
  probe_log(end).extra = varargin;
  f = sum(x);
  if ~isempty(varargin)
    f = f + varargin{1}(1);
  end
end
