% The fitness bridge: how the function is called, scale factors, handles, SINGRES, faulty functions.

global probe_log x_log singres_calls

% f(x, P1, P2) with x a real column of `length` doubles.
probe_log = struct('nargin', {}, 'x', {}, 'extra', {});
P1 = [1 2; 3 4];
P2 = 'extra';
[best, record] = tarnel('fit_probe', {'datatype', 'real'; 'length', '5'; 'population', '4'; ...
                                      'generations', '3'}, P1, P2);
check(numel(probe_log) >= 4, 'only %d calls', numel(probe_log));
for k = 1:numel(probe_log)
  c = probe_log(k);
  check(c.nargin == 3, 'call %d had %d inputs', k, c.nargin);
  check(isa(c.x, 'double') && isreal(c.x) && isequal(size(c.x), [5 1]), 'call %d: x is %s %s', ...
        k, class(c.x), mat2str(size(c.x)));
  check(isequal(c.extra{1}, P1) && isequal(c.extra{2}, P2), 'call %d: extra inputs changed', k);
end

% Through a handle, named or anonymous.
probe_log = struct('nargin', {}, 'x', {}, 'extra', {});
tarnel(@fit_probe, {'generations', '2'}, 7);
check(numel(probe_log) > 0 && all([probe_log.nargin] == 2), 'handle call');
best = tarnel(@(x, p) -sum((x - p) .^ 2), {'generations', '20'; 'population', '20'}, 0.3);
check(isequal(size(best), [5 1]), 'anonymous handle');

% Scale factors apply to x: the same seeded run with factors 1 and with factors (10, 5), (2, 0).
% The fitness ignores x, so both runs draw the same raw genes.
runs = {};
for factors = {[1 0; 1 0], [10 5; 2 0]}
  f = factors{1};
  fid = fopen('scaled.cfg', 'w');
  fprintf(fid, 'datatype native_double\nlength 2\npopulation 6\ngenerations 4\nseed 3\n');
  fprintf(fid, '# Ovelo v1.0 ScaleFactors\n\nno_factors 2\n%g %g\n%g %g\n', f(1, 1), f(1, 2), f(2, 1), f(2, 2));
  fclose(fid);
  x_log = zeros(2, 0);
  best = tarnel('fit_log_x', 'scaled.cfg');
  runs{end + 1} = struct('x', x_log, 'best', best);
end
raw = runs{1}.x;
check(isequal(size(raw), size(runs{2}.x)) && size(raw, 2) >= 6, 'runs differ in length');
check(abs(runs{2}.x(1, :) - (10 * raw(1, :) + 5)) < 1e-9, 'gene 1 not scaled by 10, offset 5');
check(abs(runs{2}.x(2, :) - 2 * raw(2, :)) < 1e-9, 'gene 2 not scaled by 2');
check(abs(runs{2}.best - [10 * runs{1}.best(1) + 5; 2 * runs{1}.best(2)]) < 1e-9, 'best not scaled');

% 'SINGRES' is a user function; only 'singres' is the reservoir model.
singres_calls = 0;
tarnel('SINGRES', {'generations', '2'});
check(singres_calls > 0, 'SINGRES.m was not called');

% A faulty function ends the call with a message naming it; the next call works on a fresh pool.
faults = {'fit_empty', 'Fitness function fit_empty returned an empty result; it must return a real number.';
          'fit_complex', 'Fitness function fit_complex returned a complex result; it must return a real number.';
          'fit_text', 'Fitness function fit_text returned a non-numeric result; it must return a real number.';
          '@fit_empty', 'Fitness function fit_empty returned an empty result; it must return a real number.'};
for k = 1:rows(faults)
  name = faults{k, 1};
  if name(1) == '@'
    expect_error('tarnel(@fit_empty, {''length'', ''3''})', faults{k, 2});
  else
    expect_error(sprintf('tarnel(''%s'', {''length'', ''3''})', name), faults{k, 2});
  end
  best = tarnel([], {'length', '4'});
  check(isequal(size(best), [4 1]), 'after %s: best %s', name, mat2str(size(best)));
end
try
  tarnel('fit_raises', {'length', '3'});
  error('test:none', 'fit_raises did not stop the call');
catch err
  check(~isempty(strfind(err.message, 'boom from fit_raises')), 'error was [%s]', err.message);
end
[best, record] = tarnel([], {'length', '2'; 'generations', '3'});
check(isequal(size(best), [2 1]) && rows(record) == 3, 'call after an error in the function');

% A fatal engine error ends the call only.
try
  tarnel([], {'population', '0'});
  error('test:none', 'population 0 did not stop the call');
catch err
  check(~isempty(strfind(err.message, 'Parameter population is 0; it must be at least 1')), ...
        'fatal text was [%s]', err.message);
end
best = tarnel([], {'population', '5'; 'length', '3'});
check(isequal(size(best), [3 1]), 'call after a fatal error');
disp('test_fitness passed');
